# Searches, with the genetic algorithm, for the subset of the subset.pat
# patterns (made by tools/make_train_data.py: y = x^2 plus noise, 24 rows)
# on which a 1-4-1 network, trained by scaled conjugate gradient from one
# fixed start, best models all 24 rows. Every genome's fit goes to the
# logging file; the network of every new lowest mean error is written to
# ga_best.net, the start network to ga_start.net.
# Run from a copy of this folder:
#   KELVOR_GA_DIRECTORY=./ kelvor-nn "cmd(model.cmd)"
# (without KELVOR_GA_DIRECTORY the two files go to /ram/).
#
# 1 input, 4 sigmoid hidden units, 1 sigmoid output.
BuildNet(1,4,1)
AttachEnviroment(subset.pat)
LoadPatternFile(subset.pat)
# The generation lines and each fitness evaluation's "." go here, and so do
# the reports.
LoggingFile(search.log)
# At most 200 iterations per genome's training.
MAXITS = 200
# Target error 0.01, target fraction 3, a population of 8, selection 1,
# scg. The size factor exp(-((3 - selected / 24) / 0.6)^2) is below 2e-5
# for every subset, so every fitness falls below 0.01 at the first ranking
# and the search ends by itself. A fraction every subset can come near (0.5,
# say) would make the search run until the process is stopped, with the
# best network found so far always in ga_best.net.
Model(0.01,3,8,1,scg)
