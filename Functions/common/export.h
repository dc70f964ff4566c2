// Marks the routines a deliverable exports. Everything else is compiled with
// hidden visibility, so a library's export table holds exactly these names.
#ifndef EXPORT_H
#define EXPORT_H

#if defined(_WIN32)
#define EXPORTED extern "C" __declspec(dllexport)
#else
#define EXPORTED extern "C" __attribute__((visibility("default")))
#endif

#endif
