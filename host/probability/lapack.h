// The few LAPACK routines durhost calls, by their Fortran names: the
// Cholesky factor and the eigenpairs of a symmetric matrix, both on
// column-major storage. Each trailing length is that of a character
// argument, as gfortran passes it.
#ifndef HOST_PROBABILITY_LAPACK_H
#define HOST_PROBABILITY_LAPACK_H

#include <cstddef>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t uplo_length);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info, std::size_t jobz_length, std::size_t uplo_length);
}

#endif
