// The serialisable classes of the viewer's object model, curve and annotation list. Stored objects
// are made again by their class name, so the program must carry every one of them: this list names
// each class, which keeps its registration in the program even where no other code refers to it.
#pragma once
#include <vector>

struct CRuntimeClass;

const std::vector<const CRuntimeClass*>& ViewerSerialClasses();
