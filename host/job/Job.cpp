// Job.h compiled on its own, with no other stage's headers in reach: an
// include of one there fails here.
#include "Job.h"
