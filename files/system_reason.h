#pragma once
// The system's reason for a failure, in the users' language. Plain C++: no Qt.
#include <string>

namespace rad::files {

// A short Russian reason for `err` (an errno value), lower case, no full stop:
// "нет прав доступа", "нет места на диске" … A rare error without a wording of its
// own gives "системная ошибка N", never the system's English text.
std::string systemReason(int err);

}  // namespace rad::files
