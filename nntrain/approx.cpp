// Incremental approximation (apr), its gradient accumulator and the handler
// of the Approximate command.
#include "nntrain/approx.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nnengine/activate.h"
#include "nnengine/engine_options.h"
#include "nnengine/pattern_checks.h"
#include "nnengine/vector_ops.h"
#include "nntrain/arg_scan.h"
#include "nntrain/commands.h"
#include "support/error.h"
#include "support/memory.h"
#include "support/numtext.h"
#include "support/pmath.h"

namespace {

constexpr const char* WHERE = "apr()";

// The pattern set's noise values while apr runs (none otherwise): read by
// accumulate_gradient, and placed into the full set and the subset so the
// learning function and the statistics see them too. The array stays the
// pattern set's own.
constinit const double* apr_noise = nullptr;

// A subset training is repeated at most this often in one pass; each
// repeat must lower the error, so a subset that cannot be fitted (equal
// inputs with different targets) ends its pass.
constexpr int32_t MAX_RETRAINS = 100;

// Field of the Approximate command's method name: 19 characters.
constexpr size_t METHOD_NAME_SIZE = 20;

// The working data of one apr call, all released by release_work.
struct Work {
  Matrix* full = nullptr;    // copy of the pattern set with its column statistics
  Matrix* subset = nullptr;  // as many rows as the set; the first subset->rows in use
  uint8_t* chosen = nullptr;  // per full-set row: 1 once it entered the subset
  double* scores = nullptr;   // per full-set row: target distances, then gradient scores
  double* mean_gradient = nullptr;
  double* candidate = nullptr;
  ErrorStats* ts = nullptr;  // the subset's statistics
  ErrorStats* gs = nullptr;  // the full set's
};

void release_work(Work& w) {
  // The noise arrays belong to the pattern set: clear them before the two
  // matrices are freed.
  if (w.full != nullptr) w.full->noise = nullptr;
  if (w.subset != nullptr) w.subset->noise = nullptr;
  apr_noise = nullptr;
  kill_matrix(w.full);
  kill_matrix(w.subset);
  freemem(w.chosen);
  freemem(w.scores);
  freemem(w.mean_gradient);
  freemem(w.candidate);
  freemem(w.ts);
  freemem(w.gs);
  w = Work{};
}

// getmem for count elements, at least one (a network without outputs
// still gets a block).
template <class T>
T* get_array(T* old, int64_t count) {
  return static_cast<T*>(getmem_array(old, count > 0 ? count : 1, sizeof(T)));
}

// Regrows both gradient vectors to the network's weight count.
bool grow_gradients(Work& w, const Network* net) {
  double* mean = get_array(w.mean_gradient, net->nweights);
  if (mean == nullptr) return false;
  w.mean_gradient = mean;
  double* candidate = get_array(w.candidate, net->nweights);
  if (candidate == nullptr) return false;
  w.candidate = candidate;
  return true;
}

bool alloc_work(Work& w, const Network* net, const Matrix* patterns) {
  const int32_t rows = patterns->rows;
  w.full = copy_matrix(patterns);
  w.subset = alloc_matrix(rows, patterns->cols);
  w.chosen = get_array<uint8_t>(nullptr, rows);
  w.scores = get_array<double>(nullptr, rows);
  w.ts = get_array<ErrorStats>(nullptr, net->nout);
  w.gs = get_array<ErrorStats>(nullptr, net->nout);
  if (w.full == nullptr || w.subset == nullptr || w.chosen == nullptr || w.scores == nullptr ||
      w.ts == nullptr || w.gs == nullptr || !grow_gradients(w, net)) {
    return false;
  }
  std::memset(w.chosen, 0, static_cast<size_t>(rows));
  std::memset(w.ts, 0, net->nout * sizeof(ErrorStats));
  std::memset(w.gs, 0, net->nout * sizeof(ErrorStats));
  return true;
}

double* row_of(Matrix* m, int64_t r) { return m->data + r * m->cols; }

// Reports a row number or subset position as " %d" at where: a progress
// note, which is no error of the run.
void report_row(int32_t row, const char* where, int32_t code) {
  char text[16];
  text_snprintf(text, sizeof text, " %" PRId32, row);
  report_warning(text, where, code);
}

// Says why a hidden layer that was to grow does not.
void report_cannot_grow(const Layer* layer) {
  char text[160];
  text_snprintf(text, sizeof text,
                "Cannot expand hidden layer %s: it has more than one dimension, or it or a "
                "later layer has D or F connections",
                layer->name);
  report_warning(text, WHERE, ERR_TEXT);
}

// The start row: the first row whose targets lie nearest the full set's
// column means of the target columns.
int32_t start_row(Work& w, const Network* net) {
  const int32_t rows = w.full->rows;
  const int32_t nout = static_cast<int32_t>(net->nout);
  const double* means = w.full->mean + net->nin;
  for (int32_t r = 0; r < rows; ++r) {
    w.scores[r] = distance(row_of(w.full, r) + net->nin, means, nout);
  }
  int32_t best = 0;
  for (int32_t r = 1; r < rows; ++r) {
    if (w.scores[r] < w.scores[best]) best = r;
  }
  return best;
}

// Appends full-set row r to the subset and marks it chosen.
void take_row(Work& w, int32_t r) {
  std::memcpy(row_of(w.subset, w.subset->rows), row_of(w.full, r),
              static_cast<size_t>(w.full->cols) * sizeof(double));
  ++w.subset->rows;
  w.chosen[r] = 1;
}

// Removes subset position pos; the rows after it move up by one.
void drop_row(Work& w, int32_t pos) {
  const int64_t cols = w.subset->cols;
  const int64_t after = int64_t{w.subset->rows} - pos - 1;
  if (after > 0) {
    std::memmove(row_of(w.subset, pos), row_of(w.subset, pos + 1),
                 static_cast<size_t>(after * cols) * sizeof(double));
  }
  --w.subset->rows;
}

// Trains on the subset: once, then again while the error is above thr, the
// subset is no larger than the hidden neuron count, and each repeat lowers
// the error (MAX_RETRAINS at most). False when the learning function failed.
bool train_subset(Network* net, Work& w, LearningFunction learn, double thr) {
  double err = learn(net, w.subset, thr * thr, MAXITS);
  if (err == -2.0) return false;
  for (int32_t retrain = 0; retrain < MAX_RETRAINS; ++retrain) {
    const int64_t hidden = int64_t{net->nneurons} - net->nin - net->nout;
    if (!(std::fabs(err) > thr) || w.subset->rows > hidden) break;
    const double before = std::fabs(err);
    err = learn(net, w.subset, thr * thr, MAXITS);
    if (err == -2.0) return false;
    if (!(std::fabs(err) < before)) break;
  }
  return true;
}

void trace_stats(FILE* fp, const ErrorStats* stats, uint32_t nout) {
  for (uint32_t k = 0; k < nout; ++k) {
    text_fprintf(fp, " : %lf %lf % lf %lf ", stats[k].mean_abs, stats[k].sd_abs, stats[k].sum,
                 stats[k].bias_score);
  }
}

void trace_pass(FILE* fp, const Work& w, const ApproxFigures& f, uint32_t nout) {
  std::fputs("\nTS", fp);
  trace_stats(fp, w.ts, nout);
  std::fputs("\nGS", fp);
  trace_stats(fp, w.gs, nout);
  text_fprintf(fp, "\nQN : %lf*%lf* %lf", f.p, f.qs, f.qf);
  text_fprintf(fp, "=%lf ", f.qn);
  std::fflush(fp);
}

void write_summary(FILE* fp, int32_t selected, int32_t available, int32_t dropped,
                   double trnerr, double gblerr) {
  std::fputs("\nApproximate() finishing statistics:\n", fp);
  text_fprintf(fp, "\t%" PRId32 " patterns ", selected);
  text_fprintf(fp, "selected from %" PRId32 " available", available);
  if (dropped > 0) text_fprintf(fp, ", %" PRId32 " pattern(s) discarded", dropped);
  text_fprintf(fp, "\n\tResult: %g ME for training set\n", trnerr);
  text_fprintf(fp, "\t\t%g ME for full pattern set\n\n", gblerr);
  std::fflush(fp);
}

// What ended the search for the next change: go on with another pass, stop
// with the summary, or give up because memory ran out.
enum class Next { train, finish, out_of_memory };

// The add step: the mean gradient of every full-set row, then for each row
// not yet chosen its gradient's dot product with it; the first row of the
// largest score enters the subset when that score is above 0.
Next add_pattern(Network* net, Work& w) {
  const int32_t n = static_cast<int32_t>(net->nweights);
  const int32_t rows = w.full->rows;
  fill_vector(w.mean_gradient, n, 0.0);
  for (int32_t r = 0; r < rows; ++r) accumulate_gradient(w.mean_gradient, net, row_of(w.full, r));
  div_vector(w.mean_gradient, n, static_cast<double>(rows));
  for (int32_t r = 0; r < rows; ++r) {
    if (w.chosen[r]) {
      w.scores[r] = 0.0;
      continue;
    }
    fill_vector(w.candidate, n, 0.0);
    accumulate_gradient(w.candidate, net, row_of(w.full, r));
    w.scores[r] = dot_product(w.candidate, w.mean_gradient, n);
  }
  int32_t best = 0;
  for (int32_t r = 1; r < rows; ++r) {
    if (w.scores[r] > w.scores[best]) best = r;
  }
  // A score at or below 0 (or not a number) adds nothing that points along
  // the mean gradient, whichever row it belongs to.
  if (w.subset->rows >= rows || !(w.scores[best] > 0.0)) {
    report_warning("Cannot expand pattern set", WHERE, ERR_TEXT);
    return Next::finish;
  }
  take_row(w, best);
  report_row(best, "Adding pattern", ERR_TEXT);
  return Next::train;
}

}  // namespace

void reset_approx_state() { apr_noise = nullptr; }

void accumulate_gradient(double* grad, Network* net, const double* pattern) {
  if (grad == nullptr || net == nullptr || !(net->flags & NET_ACTIVATED) || pattern == nullptr ||
      net->first_layer == nullptr) {
    return;
  }
  pattern_error(net, pattern, apr_noise);
  backprop_pattern(net);
  const double* act = net->activations->data;
  const double* delta = net->deltas->data;
  for (const Layer* layer = net->first_layer->next; layer != nullptr; layer = layer->next) {
    const uint64_t f = layer_fan_in(layer);
    const double* x = act + layer->input_start;
    const double* d = delta + layer->first_neuron;
    double* g = grad + layer->first_weight;
    for (uint64_t j = 0; j < layer->count; ++j) {
      double* block = g + j * (f + 1);
      for (uint64_t i = 0; i < f; ++i) block[i] += x[i] * d[j];
      block[f] += d[j];
    }
  }
}

ApproxFigures approx_figures(const ErrorStats* ts, const ErrorStats* gs, uint32_t nout) {
  ApproxFigures f{};
  f.qs = 1.0;
  f.qf = 1.0;
  double worst = 0.0;
  for (uint32_t k = 0; k < nout; ++k) {
    if (ts[k].max_abs > worst) {
      worst = ts[k].max_abs;
      f.worst = ts[k].max_row;
    }
    f.trnerr += ts[k].mean_abs;
    f.gblerr += gs[k].mean_abs;
    f.s += ts[k].sd_abs + gs[k].sd_abs;
    f.qs *= ts[k].bias_score;
    f.qf *= gs[k].bias_score;
  }
  if (nout > 0) {
    f.trnerr /= nout;
    f.gblerr /= nout;
    f.s /= 2.0 * nout;
  }
  if (f.s == 0.0) {
    // No spread on either side: the two errors match exactly or not at all.
    f.p = f.trnerr == f.gblerr ? 1.0 : 0.0;
  } else {
    const double z = (f.trnerr - f.gblerr) / (f.s * 1.414214);
    f.p = pm_exp(-(z * z));
  }
  f.qn = f.p * f.qs * f.qf;
  return f;
}

int32_t apr(Network* net, Matrix* patterns, LearningFunction learn, double error, int32_t explim) {
  if (net == nullptr || !(net->flags & NET_ACTIVATED) || net->first_layer == nullptr) {
    report_error("Network not activated", WHERE, ERR_TEXT);
    return 0;
  }
  if (patterns == nullptr || patterns->rows < 3) {
    report_error("Can't handle less than 3 patterns", WHERE, ERR_TEXT);
    return 0;
  }
  if (!training_set_usable(net, patterns, WHERE)) return 0;
  if (learn == nullptr) {
    report_error("Learning function is NULL", WHERE, ERR_TEXT);
    return 0;
  }
  Work w;
  if (!alloc_work(w, net, patterns)) {
    release_work(w);
    report_error("Out of memory", WHERE, ERR_TEXT);
    return 0;
  }
  if (!info_matrix(w.full)) {
    release_work(w);
    report_error("Can't calculate the statistical info on the pattern set", WHERE, ERR_TEXT);
    return 0;
  }
  apr_noise = patterns->noise;
  w.full->noise = patterns->noise;
  w.subset->noise = patterns->noise;
  w.subset->rows = 0;

  const uint32_t nout = net->nout;
  const double thr = error * (TargetHi - TargetLo);
  int32_t dropped = 0;
  int32_t expansions = 0;
  Layer* expansion_layer = net->first_layer->next;
  int32_t limit = explim;
  double trnerr = 0.0;
  double gblerr = 0.0;
  bool traced = false;

  const int32_t first = start_row(w, net);
  take_row(w, first);
  report_row(first, "Starting with pattern", ERR_INFO | ERR_TEXT);

  Next next = Next::train;
  while (next == Next::train) {
    if (!train_subset(net, w, learn, thr)) {
      note_failure();
      break;
    }

    output_error_stats(net, w.subset, w.ts);
    output_error_stats(net, w.full, w.gs);
    const ApproxFigures f = approx_figures(w.ts, w.gs, nout);
    trnerr = f.trnerr;
    gblerr = f.gblerr;
    if (FILE* log = engine_state.logging_stream) {
      if (!traced) std::fputs("\n     mean(|x|) sdev(|x|) center Q-number", log);
      traced = true;
      trace_pass(log, w, f, nout);
    }

    if (gblerr <= thr || f.qn > 0.99) {
      report_warning("Quitting approximation", WHERE, ERR_TEXT);
      break;
    }

    if (trnerr > thr && limit > 0 && expansion_layer != nullptr && expansion_layer->next != nullptr) {
      // A layer that cannot grow at all counts as one that has reached its
      // limit: the expansions move on to the next layer, which may grow
      // once. The first layer found unable is reported, once.
      const Layer* unable = layer_can_expand(expansion_layer) ? nullptr : expansion_layer;
      if (expansions >= limit || unable != nullptr) {
        expansion_layer = expansion_layer->next;
        limit = 0;
      }
      const bool grows = expansion_layer->next != nullptr && layer_can_expand(expansion_layer);
      if (unable == nullptr && expansion_layer->next != nullptr && !grows) unable = expansion_layer;
      if (unable != nullptr) report_cannot_grow(unable);
      if (grows) {
        report_warning("Expanding hidden layer", WHERE, ERR_TEXT);
        if (!expand_layer(net, expansion_layer, 1)) {
          // Fatal while reports are on; otherwise no further expansion is
          // tried, so the run stays bounded, and it goes on with the
          // network as it is.
          report_error("FATAL: expansion failed", WHERE, ERR_FATAL | ERR_TEXT);
          limit = 0;
        }
        // The gradient vectors follow the weight count, which a failed
        // insertion may have changed too.
        if (!grow_gradients(w, net)) {
          next = Next::out_of_memory;
          break;
        }
        ++expansions;
        continue;
      }
    }

    if (trnerr > gblerr && w.subset->rows >= 4) {
      drop_row(w, f.worst);
      ++dropped;
      report_row(f.worst, "Dropping pattern", ERR_TEXT);
      continue;
    }

    if (trnerr > thr) {
      report_warning("Cannot refine any further", WHERE, ERR_TEXT);
      break;
    }

    next = add_pattern(net, w);
  }

  if (next == Next::out_of_memory) {
    release_work(w);
    report_error("Out of memory", WHERE, ERR_TEXT);
    return 0;
  }
  if (FILE* log = engine_state.logging_stream) {
    write_summary(log, w.subset->rows, patterns->rows, dropped, trnerr, gblerr);
  }
  release_work(w);
  return 1;
}

void approx(char* args) {
  const char* text = args != nullptr ? args : "";
  // "%lf,%ld,%s": the error, the expansion limit (32 bits) and the method
  // name up to the first blank.
  const char* end = nullptr;
  const double error = text_strtod(text, &end);
  int32_t fields = end != text ? 1 : 0;
  int32_t explim = 0;
  char name[METHOD_NAME_SIZE] = "";
  int64_t name_length = 0;
  if (fields == 1 && *end == ',' && scan_int_fields(end + 1, &explim, 1, &end) == 1) {
    fields = 2;
    if (*end == ',') {
      name_length = scan_word(end + 1, name, sizeof name);
      if (name_length != 0) fields = 3;
    }
  }
  // An error target that is NaN or infinite gives no threshold to fit to.
  if (fields < 3 || !std::isfinite(error)) {
    report_error(text, "approx() - Invalid parms", ERR_TEXT);
    return;
  }
  // A name too long for the field is no method's name: nothing runs, as
  // for any unknown name, and the report shows the text from the name on.
  const LearningFunction method = name_length > 0 ? find_method(name) : nullptr;
  if (method == nullptr) {
    report_error(name_length > 0 ? name : end + 1, "approx() - Unknown method ", ERR_TEXT);
    return;
  }
  if (apr(engine_state.current_net, engine_state.pattern_set, method, error, explim) == 0) {
    note_failure();
  }
}
