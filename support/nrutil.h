// One-based numeric arrays: vectors, two-index matrices, a three-index array
// and matrix views whose indices run from bounds of the caller's choosing.
//
// A vector for low..high is one malloc block of high - low + 2 elements; the
// first is a spare just before index low, and the pointer handed out is the
// block shifted back by low - 1 elements, so v[low] is the block's second
// element. A matrix is a vector of row pointers over one contiguous element
// block, row after row. Element counts are computed in 64 bits; a range with
// high < low - 1, or one whose count or byte size passes INT32_MAX, gets no
// array (nullptr). Every failure passes its message to nrerror_hook, which
// does nothing, and the allocator returns nullptr holding nothing.
//
// The release functions must get the bounds the allocator got; they ignore
// the upper bounds and a nullptr array.
#pragma once

#include <cstdint>

// Receives the failure message of an allocator; prints nothing, ends nothing.
void nrerror_hook(const char* message);

// Vectors over nl..nh.
double* vector(int32_t nl, int32_t nh);
double* dvector(int32_t nl, int32_t nh);
int32_t* ivector(int32_t nl, int32_t nh);
int32_t* lvector(int32_t nl, int32_t nh);
unsigned char* cvector(int32_t nl, int32_t nh);
void free_vector(double* v, int32_t nl, int32_t nh);
void free_dvector(double* v, int32_t nl, int32_t nh);
void free_ivector(int32_t* v, int32_t nl, int32_t nh);
void free_lvector(int32_t* v, int32_t nl, int32_t nh);
void free_cvector(unsigned char* v, int32_t nl, int32_t nh);

// Matrices over rows nrl..nrh and columns ncl..nch; [i][j] and [i][j + 1]
// are neighbours and row i + 1 follows row i in one block.
double** matrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
double** dmatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
int32_t** imatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
void free_matrix(double** m, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
void free_dmatrix(double** m, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
void free_imatrix(int32_t** m, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);

// Three-index array of doubles, elements in the order row, column, depth.
double*** f3tensor(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch, int32_t ndl, int32_t ndh);
void free_f3tensor(double*** t, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch, int32_t ndl,
                   int32_t ndh);

// Views: a row-pointer block of their own over elements that belong to the
// caller. submatrix renumbers rows oldrl..oldrh and the columns from oldcl
// to start at newrl and newcl (oldch is not used); convert_matrix lays a
// flat index-0 array of nrow x ncol doubles out as [nrl..nrh][ncl..nch].
double** submatrix(double** a, int32_t oldrl, int32_t oldrh, int32_t oldcl, int32_t oldch,
                   int32_t newrl, int32_t newcl);
double** convert_matrix(double* a, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
// Free the row-pointer block only.
void free_submatrix(double** b, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
void free_convert_matrix(double** b, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
