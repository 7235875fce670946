# regress formula, leave-one-out set, 12 rows
# y = sin(x1) + 0.5 * x2^2 + noise; x1, x2 uniform in [-2, 2),
# noise uniform in [-0.05, 0.05), drawn in that order per row from the
# 15-bit generator seeded with 4. Columns: x1 x2 y.
# Written by tools/make_train_data.py small.
-1.993774  0.190552 -0.860833 
-1.952881  0.117310 -0.887073 
 0.540894  0.511719  0.629278 
-1.265137 -1.357788  0.004440 
 0.949463 -1.886475  2.576072 
 0.409302  0.186646  0.370520 
-0.740356 -0.721436 -0.460953 
 1.452026 -0.025024  1.007956 
-0.616577 -0.438721 -0.483757 
-1.681763  0.066528 -0.994292 
-0.236084  0.392700 -0.134171 
 0.827026  0.721069  0.994534 
