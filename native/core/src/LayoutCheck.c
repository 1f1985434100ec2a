/* Compiles the boundary header as C as well, so that its layout checks hold
 * for a C caller too, not only for the C++ program. */
#include "hds_core.h"
