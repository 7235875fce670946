// The command handlers of the option table's command rows. Each takes the
// writable argument text between the command's parentheses (a command
// written without them hands none, which counts as an empty text) and
// returns nothing; the scanner is the only caller. The handlers change the
// EngineState of nnengine/engine_options.h and report through report_error.
#pragma once

// Streams. ResultFile, LoggingFile and PlotFile close their stream and open
// the named file for appending ("stdout" and "stderr" are the standard
// streams). ResultFile ignores an empty name, keeps the name in
// result_file_name and refuses a name of 80 characters or more
// ("ResultFile - name too long"); LoggingFile also points the error reports
// at the same name (set_error).
void result_file_command(char* name);
void logging_file_command(char* name);
void plot_file_command(char* name);

// Networks. BuildNet frees the current network and builds and activates a
// new one from its build string (none when it does not build). SaveNet
// writes a resume file of the current network (the standard output for an
// empty name). LoadNet reads a resume file; the previous network stays
// current while the file's head runs, and whatever is current afterwards is
// replaced by the file's network (none when it does not read).
void build_net_command(char* text);
void save_net_command(char* name);
void load_net_command(char* name);
// AttachEnviroment: gives the current network the Environment of a matrix
// file's columns ("attach() - No network", "attach() - Not a matrix file").
void attach(char* name);

// Pattern sets: free the set the command owns, then load it for the current
// network (none without a network or a matrix).
void load_pattern_file_command(char* name);
void load_monitor_file_command(char* name);
void load_test_file_command(char* name);

// Training and report commands.
void train_network_command(char* args);
void approx(char* args);
void model_command(char* args);
void leaveoneout_command(char* args);
void train_kohonen_network_command(char* args);
void train_spatio_temporal_network_command(char* args);
void pattern_statistics_command(char* args);
void flagged_pattern_statistics_command(char* args);
void gradients_command(char* args);
void layer_response_value_command(char* args);
void plot_weight_vector_command(char* args);
void plot_all_weight_vectors_command(char* args);
