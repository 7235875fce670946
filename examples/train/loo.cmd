# A leave-one-out study of a 2-3-1 sigmoid network on small.pat (12 rows of
# the regress formula, made by tools/make_train_data.py small): for each
# pattern in turn the network is trained on the other 11 and the pattern it
# did not see is evaluated. Run from a copy of this folder:
#   kelvor-nn "cmd(loo.cmd)"
#
BuildNet(2,3,1)
AttachEnviroment(small.pat)
LoadPatternFile(small.pat)
# Repeat 0 of every fold writes its row to loo.res (after the header).
ResultFile(loo.res)
# Offset 0, number -1 (every pattern), 2 repeats: every fold starts from the
# network built above and trains it twice with scaled conjugate gradient
# (to a mean error of 0.001, at most 60 iterations each time); the held-out
# pattern's row after the first training goes to loo.res, after the second
# to loo.l01. Columns: pattern number, id, time, output, target, error,
# relative error in percent.
LeaveOneOut(0,-1,2,TrainNetwork(0.001,60,20,scg))
