// Definitions of the engine's option variables and EngineState, with their
// load-time values.
#include "nnengine/engine_options.h"

double InputLo = 0.1;
double InputHi = 1.0;
double TargetLo = 0.1;
double TargetHi = 0.9;
double HysteresisLo = -100000000.0;
double HysteresisHi = 100000000.0;
int32_t ScalePatterns = 1;
double LearningRate = 1.0;
double Moment = 0.0;
double SigmaRBFrate = 1.0;
double MonitorFactor = 1.1;
int32_t MAXITS = 10000;
int32_t ErrorFunction = 0;
double RelFactor = 2.0;
double EpsilonStart = 1.0;
double EpsilonStop = 0.05;
double SigmaStart = 5.0;
double SigmaStop = 0.01;
double HrsStopLimit = 0.00001;
double STSOM_stparam_begin = 1.0;
double STSOM_stparam_end = 0.1;
double STSOM_wfparam = 0.1;
double STSOM_activitydecay = 0.9;
int32_t Kohonen2RBFtransform = 1;
int32_t circ = 0;

constinit EngineState engine_state = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "stdout", 1, 0, 0,
};
