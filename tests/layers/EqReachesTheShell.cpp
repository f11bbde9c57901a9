// Compiled as part of the EQ panels, which must not see the shell that holds them.
#include "editor/EditorModel.h"
