// Whether two studies weigh the same evidence: the same items, of the same
// kinds and numbers, in any order. Assessments compared by how well each
// explains the evidence must explain the same evidence.
#ifndef HOST_STUDY_SAME_EVIDENCE_H
#define HOST_STUDY_SAME_EVIDENCE_H

#include "study/study_file.h"

namespace dur::host {

// Throws InputError naming `other`'s file and the first item that differs
// from `first`'s (or that either carries none).
void check_same_evidence(const Study& first, const Study& other);

}  // namespace dur::host

#endif
