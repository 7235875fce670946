// Handlers of the stream, network and pattern-set commands.
#include "nntrain/commands.h"

#include <cstring>

#include "nnengine/activate.h"
#include "nnengine/build_net.h"
#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nnengine/net_file.h"
#include "nntrain/option_table.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/matrix_io.h"

namespace {

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Closes stream (standard streams stay open) and opens name for appending
// in its place; none when the open fails.
void reopen_for_appending(FILE** stream, const char* name) {
  if (*stream != nullptr) MyCloseFile(*stream);
  *stream = nullptr;
  *stream = MyOpenFile(name, "a");
}

// Frees the set a command owns and loads it again for the current network.
void reload_set(Matrix** set, const char* name) {
  kill_matrix(*set);
  *set = nullptr;
  *set = load_patterns(engine_state.current_net, text_or_empty(name));
}

}  // namespace

void result_file_command(char* name) {
  if (name == nullptr || name[0] == '\0') return;
  const size_t length = std::strlen(name);
  if (length >= sizeof(engine_state.result_file_name)) {
    report_error(name, "ResultFile - name too long", ERR_TEXT);
    return;
  }
  // The stream that closes here is the file of the last ResultFile name.
  MyCloseFileNamed(engine_state.result_stream, engine_state.result_file_name);
  engine_state.result_stream = nullptr;
  reopen_for_appending(&engine_state.result_stream, name);
  std::memcpy(engine_state.result_file_name, name, length + 1);
}

void logging_file_command(char* name) {
  const char* file = text_or_empty(name);
  reopen_for_appending(&engine_state.logging_stream, file);
  set_error(file);
}

void plot_file_command(char* name) {
  reopen_for_appending(&engine_state.plot_stream, text_or_empty(name));
}

void build_net_command(char* text) {
  char empty[1] = {'\0'};
  kill_net(engine_state.current_net);
  engine_state.current_net = nullptr;
  engine_state.current_net = build_net(text != nullptr ? text : empty);
  if (engine_state.current_net != nullptr) activate_net(engine_state.current_net);
}

void save_net_command(char* name) {
  SaveResumeFile(engine_state.current_net, text_or_empty(name), option_table);
}

void load_net_command(char* name) {
  Network* net = LoadResumeFile(name, option_table);
  // The file's head may itself have built or loaded a network: whatever is
  // current now is replaced.
  kill_net(engine_state.current_net);
  engine_state.current_net = net;
}

void attach(char* name) {
  const char* file = text_or_empty(name);
  Network* net = engine_state.current_net;
  if (net == nullptr) {
    report_error(file, "attach() - No network", ERR_TEXT);
    return;
  }
  Matrix* m = nullptr;
  if (FILE* fp = MyOpenFile(file, "r")) {
    m = fload_matrix(fp);
    MyCloseFile(fp);
  }
  if (m == nullptr) {
    report_error(file, "attach() - Not a matrix file", ERR_TEXT);
    return;
  }
  Environment* env = make_environment(m);
  kill_matrix(m);
  free_environment(net->environment);
  net->environment = env;
}

void load_pattern_file_command(char* name) { reload_set(&engine_state.pattern_set, name); }
void load_monitor_file_command(char* name) { reload_set(&engine_state.monitor_set, name); }
void load_test_file_command(char* name) { reload_set(&engine_state.test_set, name); }
