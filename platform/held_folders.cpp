// The security descriptor that elevated runs give their folders: Administrators
// and SYSTEM only.
#include "platform/held_folders.h"

const char ADMINS_ONLY_FOLDER[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
