// Marks the plain-C exports of the two shared libraries. Everything else is
// built with hidden visibility, so only what carries this macro is exported,
// under its undecorated name and with the C calling convention.
#pragma once

#if defined(_WIN32)
#define KELVOR_EXPORT extern "C" __declspec(dllexport)
#define KELVOR_CALL __cdecl
#else
#define KELVOR_EXPORT extern "C" __attribute__((visibility("default")))
#define KELVOR_CALL
#endif
