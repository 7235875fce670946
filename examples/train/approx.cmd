# Incremental approximation: a 2-2-1 sigmoid network trained on a growing
# subset of the small approx set (40 rows of the regress formula, made by
# tools/make_train_data.py), its hidden layer allowed 3 more neurons.
# Run from a copy of this folder:  kelvor-nn "cmd(approx.cmd)"
#
# 2 inputs, 2 sigmoid hidden units, 1 sigmoid output.
BuildNet(2,2,1)
AttachEnviroment(approx.pat)
LoadPatternFile(approx.pat)
# Each training of the subset runs at most 200 scaled conjugate gradient
# iterations.
MAXITS = 200
# The trace of every pass, the progress reports and the closing summary.
LoggingFile(approx.log)
# Mean absolute error 0.015 of the target range, 3 neurons more at most.
Approximate(0.015,3,scg)
SaveNet(approx.net)
