#include "platform/held_folders.h"

const char ADMINS_ONLY_FOLDER[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
