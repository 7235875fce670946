# Trains a 2-5-1 sigmoid network on the regress pattern sets (made by
# tools/make_train_data.py: y = sin(x1) + 0.5 * x2^2 plus noise) and saves it.
# Run from a copy of this folder:  kelvor-nn "cmd(train.cmd)"
#
# 2 inputs, 5 sigmoid hidden units, 1 sigmoid output.
BuildNet(2,5,1)
# Input and target scaling from the columns of the training set.
AttachEnviroment(regress.pat)
LoadPatternFile(regress.pat)
LoadTestFile(regress.tst)
LoadMonitorFile(regress.mon)
# The learning curves (training, test and monitor set) go here.
PlotFile(curve.plt)
# Scaled conjugate gradient down to a mean error of 0.0005, at most 400
# iterations, a curve point every 20.
TrainNetwork(0.0005,400,20,scg)
SaveNet(trained.net)
# The statistics table of the trained network on the test set, loaded as
# the pattern set for it: test.stat.
LoadPatternFile(regress.tst)
PatternStatistics(test.stat)
