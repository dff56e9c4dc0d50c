// The job folder of a print-application hand-over.
#pragma once
#include <string>

// Deletes a job folder ("Varnel" or "Varnel(n)") and what is in it, following no link; nothing
// else is removed.
void DeleteFolderSilently(const std::wstring& strFolder);
