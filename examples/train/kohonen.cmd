# Trains a 4:4 Kohonen map (a self-organising map of 16 neurons on a 4 by 4
# grid) on the inputs x1, x2 of the regress training set, which are spread
# uniformly over the square [-2, 2) x [-2, 2), and saves it.
# Run from a copy of this folder:  kelvor-nn "cmd(kohonen.cmd)"
#
# 2 inputs, one Kohonen layer of 4 x 4 neurons. The map reads the inputs
# only: the loader warns that the rows hold one more column (the target y).
BuildNet(2,K4:4)
LoadPatternFile(regress.pat)
# The map's progress goes here: the reference vectors before training, the
# mean absolute weight change of every block of epochs, the reference
# vectors after training.
PlotFile(kohonen.plt)
# The neighbourhood width starts at 2 grid steps (the grid is 4 wide) and
# shrinks to SigmaStop; the learning rate falls from EpsilonStart to
# EpsilonStop.
SigmaStart = 2
PlotAllWeightVectors(1)
# Layer 1, at most 200 epochs in blocks of 20, steepness 5 for both
# schedules; a block whose mean change is below 0.00001 ends the run.
TrainKohonenNetwork(0.00001,200,20,1,5,5)
PlotAllWeightVectors(1)
# The trained layer now answers as a radial-basis layer, each neuron with a
# width taken from its grid neighbours.
SaveNet(kohonen.net)
