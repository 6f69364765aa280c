// Linked into the programs of the sanitizer build only. The leak check runs
// at exit, after the GL driver and Qt's plugins were unloaded; what they
// leaked then points into no known module, and no suppression can name it.
// Never unloading a module keeps every leak nameable: the system's are
// suppressed by library (lsan.supp), ours are reported with their source
// lines.
extern "C" int dlclose(void*) { return 0; }
