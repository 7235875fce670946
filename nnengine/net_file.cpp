// Writers and readers of network save files and resume files.
#include "nnengine/net_file.h"

#include <cstring>

#include "nnengine/activate.h"
#include "nnengine/build_net.h"
#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "support/clock.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/matrix_io.h"
#include "support/numprint.h"
#include "support/numtext.h"

namespace {

constexpr const char* FILE_VERSION = "3.1";
// Lines are read in pieces of at most this many characters (terminator
// not counted).
constexpr int LINE_SIZE = 100;
// The "$ Network(" line is read whole: its head, the build string, ")", the
// newline and the terminator.
constexpr int NETWORK_LINE_SIZE = 10 + NET_BUILD_STRING_MAX + 3;

bool begins_with(const char* text, const char* word) {
  return std::strncmp(text, word, std::strlen(word)) == 0;
}

// Opens name for writing, or gives the standard output for an empty name.
FILE* open_for_saving(const char* name) {
  if (name == nullptr || name[0] == '\0') return stdout;
  return MyOpenFile(name, "w");
}

Network* damaged(Network* net) {
  report_error("Damaged network file", "load_net()", ERR_TEXT);
  kill_net(net);
  return nullptr;
}

// The Environment of an "$ Environment" matrix: row i holds min, max, mean
// and sdev of column i. None when the allocation fails.
Environment* environment_from_rows(const Matrix* m) {
  Environment* env = alloc_environment(static_cast<uint32_t>(m->rows));
  if (env == nullptr) return nullptr;
  for (int32_t i = 0; i < m->rows; ++i) {
    const double* row = m->data + int64_t{i} * m->cols;
    env->min[i] = row[0];
    env->max[i] = row[1];
    env->mean[i] = row[2];
    env->sdev[i] = row[3];
  }
  return env;
}

// One value of an "$ Environment" line: ffpout's field of 10 characters
// with 6 decimals wherever the value fits it, byte for byte. A value whose
// integer digits fill the field (ffpout's stars, which read back as 0.0)
// takes a blank and then its shortest text that reads back as the same
// double, right-aligned in the other 9 characters when it fits them and
// wider when not: the matrix reader splits at blanks, not at columns.
void write_environment_value(FILE* fp, double x) {
  constexpr int32_t WIDTH = 10;
  if (ffpout_fits(x, WIDTH)) {
    ffpout(fp, x, WIDTH, 6);
    return;
  }
  char text[32];
  text_shortest(text, sizeof text, x);
  text_fprintf(fp, " %*s", WIDTH - 1, text);
}

// Whether the rest of the file, from fp's position on, has room for the
// weights of net: each weight takes a digit and a separator at least. A
// stream whose size cannot be told (a pipe) is given the benefit.
bool rest_holds_weights(FILE* fp, const Network* net) {
  const int64_t end = stream_end(fp);
  const int64_t here = stream_tell(fp);
  if (end < 0 || here < 0) return true;
  const uint64_t rest = end > here ? static_cast<uint64_t>(end - here) : 0;
  return rest >= 2 * uint64_t{net->nweights};
}

// Characters of the build string that the layer names make, joined by ','.
uint64_t build_string_length(const Network* net) {
  uint64_t length = 0;
  for (const Layer* layer = net->first_layer; layer != nullptr; layer = layer->next) {
    if (layer != net->first_layer) ++length;
    length += std::strlen(layer->name);
  }
  return length;
}

// A network is saved only when its file reads back.
bool savable(const Network* net, const char* where) {
  if (net == nullptr || !(net->flags & NET_ACTIVATED)) {
    report_error("Network not activated", where, ERR_TEXT);
    return false;
  }
  if (build_string_length(net) > NET_BUILD_STRING_MAX) {
    report_error("Build string too long", where, ERR_TEXT);
    return false;
  }
  return true;
}

// Reads one line into line (size bytes). False at the end of the file. A
// line that does not fit is read to its end and cut; *whole tells which.
bool read_whole_line(FILE* fp, char* line, int size, bool* whole) {
  if (std::fgets(line, size, fp) == nullptr) return false;
  *whole = true;
  if (std::strchr(line, '\n') != nullptr) return true;
  char rest[LINE_SIZE];
  while (std::fgets(rest, sizeof(rest), fp) != nullptr) {
    *whole = false;
    if (std::strchr(rest, '\n') != nullptr) break;
  }
  return true;
}

int32_t resume_depth = 0;

}  // namespace

int32_t write_net_body(const Network* net, FILE* fp) {
  if (net == nullptr || build_string_length(net) > NET_BUILD_STRING_MAX) return 0;
  if (fp == nullptr) fp = stdout;
  std::fputs("$ Network(", fp);
  for (const Layer* layer = net->first_layer; layer != nullptr; layer = layer->next) {
    if (layer != net->first_layer) std::fputc(',', fp);
    std::fputs(layer->name, fp);
  }
  std::fputs(")\n", fp);
  std::fputs("$ Weights", fp);
  if (net->weights != nullptr) fwrite_matrix(fp, net->weights, "");
  if (const Environment* env = net->environment) {
    std::fputs("$\n", fp);
    text_fprintf(fp, "%s[%d]\n", "$ Environment", static_cast<int>(env->n));
    for (uint32_t i = 0; i < env->n; ++i) {
      write_environment_value(fp, env->min[i]);
      write_environment_value(fp, env->max[i]);
      write_environment_value(fp, env->mean[i]);
      write_environment_value(fp, env->sdev[i]);
      std::fputc('\n', fp);
    }
  }
  return 1;
}

int32_t save_net(Network* net, const char* name) {
  if (!savable(net, "Cannot save state")) return 0;
  FILE* fp = open_for_saving(name);
  if (fp == nullptr) return 0;
  text_fprintf(fp, "\n# Network save file version %s\n", FILE_VERSION);
  text_fprintf(fp, "# Date: %s#\n", time_string());
  write_net_body(net, fp);
  return MyCloseFileNamed(fp, name);
}

int32_t SaveResumeFile(Network* net, const char* name, const OptionEntry* table) {
  if (!savable(net, "SaveResumeFile()")) return 0;
  FILE* fp = open_for_saving(name);
  if (fp == nullptr) return 0;
  text_fprintf(fp, "\n# Lumanet resume file version %s\n", FILE_VERSION);
  text_fprintf(fp, "# Date: %s", time_string());
  write_resume_options(fp, table);
  std::fputs("# <End>\n", fp);
  write_net_body(net, fp);
  return MyCloseFileNamed(fp, name);
}

void write_resume_options(FILE* fp, const OptionEntry* table) {
  if (fp == nullptr) fp = stdout;
  if (table == nullptr) return;
  int32_t written = 0;
  for (const OptionEntry* row = table; row->type != OPT_END && written < resume_option_count;
       ++row) {
    if (row->type == OPT_FUNCTION) continue;
    std::fputs("$ ", fp);
    std::fflush(fp);
    print_option(fp, row->long_name, table);
    ++written;
  }
}

int32_t read_resume_options(FILE* fp, const OptionEntry* table) {
  if (fp == nullptr) return 0;
  char line[LINE_SIZE];
  while (std::fgets(line, sizeof(line), fp) != nullptr) {
    if (begins_with(line, "# <End>")) break;
    if (line[0] == '$' && table != nullptr) scan_line(line + 1, table);
  }
  return 1;
}

Network* read_net(FILE* fp) {
  if (fp == nullptr) return nullptr;
  char line[LINE_SIZE];
  char network_line[NETWORK_LINE_SIZE];
  Network* net = nullptr;
  bool whole = true;
  // Lines before the weights are read whole, so a long line is one line
  // (never pieces that could pass for a "$" line) and the build string of
  // the longest network the writers save fits.
  while (read_whole_line(fp, network_line, sizeof(network_line), &whole)) {
    if (begins_with(network_line, "$ Weights")) break;
    if (!begins_with(network_line, "$ Network(")) continue;
    // A later build string replaces the network of an earlier one.
    kill_net(net);
    net = nullptr;
    char* build = network_line + 10;
    char* close = std::strchr(build, ')');
    if (close == nullptr || !whole) {
      // Never closed, or longer than any build string the writers save.
      report_error("Damaged network file", "load_net()", ERR_TEXT);
      continue;
    }
    *close = '\0';
    net = build_net(build);
    // Activation allocates, clears and draws every weight: a file too short
    // to hold them is refused before that, whatever the build string asks.
    if (net != nullptr && !rest_holds_weights(fp, net)) {
      report_error("Damaged network file", "load_net()", ERR_TEXT);
      kill_net(net);
      net = nullptr;
      continue;
    }
    if (net != nullptr && !activate_net(net)) {
      kill_net(net);
      net = nullptr;
    }
  }
  if (net == nullptr) return nullptr;

  Matrix* w = fload_matrix(fp);
  if (w == nullptr) {
    kill_net(net);
    return nullptr;
  }
  if (int64_t{w->rows} * w->cols != int64_t{net->nweights}) {
    kill_matrix(w);
    return damaged(net);
  }
  if (net->nweights > 0) {
    std::memcpy(net->weights->data, w->data, net->nweights * sizeof(double));
  }
  kill_matrix(w);

  Matrix* env_rows = nullptr;
  while (std::fgets(line, sizeof(line), fp) != nullptr) {
    if (!begins_with(line, "$ Environment")) continue;
    if (Matrix* m = fload_matrix(fp)) {
      kill_matrix(env_rows);
      env_rows = m;
    }
  }
  if (env_rows != nullptr) {
    if (env_rows->cols < 4) {
      kill_matrix(env_rows);
      return damaged(net);
    }
    net->environment = environment_from_rows(env_rows);
    kill_matrix(env_rows);
  }
  return net;
}

Network* load_net(const char* name) {
  FILE* fp = nullptr;
  if (name != nullptr && name[0] != '\0') fp = MyOpenFile(name, "r");
  if (fp == nullptr) {
    report_error("Illegal file spec", "load_net()", ERR_TEXT);
    return nullptr;
  }
  Network* net = read_net(fp);
  if (net == nullptr) report_error("Incorrect network file", "load_net()", ERR_TEXT);
  MyCloseFile(fp);
  return net;
}

Network* LoadResumeFile(const char* name, const OptionEntry* table) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  if (resume_depth >= RESUME_FILE_MAX_DEPTH) {
    report_error("Resume files nested too deeply", "LoadResumeFile()", ERR_TEXT);
    return nullptr;
  }
  if (!begin_file_reading()) {
    report_error("Too many files read inside one file", "LoadResumeFile()", ERR_TEXT);
    return nullptr;
  }
  FILE* fp = MyOpenFile(name, "r");
  if (fp == nullptr) {
    end_file_reading();
    return nullptr;
  }
  ++resume_depth;
  read_resume_options(fp, table);
  Network* net = read_net(fp);
  --resume_depth;
  end_file_reading();
  MyCloseFile(fp);
  return net;
}
