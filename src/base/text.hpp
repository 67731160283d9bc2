#pragma once
// Text made with printf's formats, into a string that grows to hold it: no figure is ever cut at
// a buffer's end.
#include <string>

namespace dd {

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace dd
