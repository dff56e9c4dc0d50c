// A second file that includes the constant headers, so its statics register their own copies.
#include "DeclaredConstants.h"

DeclaredIds MessagesOfOtherFile() { return DeclaredMessages(); }
DeclaredIds ClipboardFormatsOfOtherFile() { return DeclaredClipboardFormats(); }
