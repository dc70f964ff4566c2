// A DLL of no code of its own: its imports are those of the tool chain's DLL
// start-up code, which every library's DLL carries too.
