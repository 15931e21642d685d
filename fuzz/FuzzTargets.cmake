# The fuzz targets: fuzz/fuzz_<name>.cpp, each with the libraries it reads through. Included by
# fuzz/CMakeLists.txt (the clang build of the fuzzers) and tests/fuzz/CMakeLists.txt (the replay
# of every corpus and regression input, and the short CI runs).
set(KELVO_FUZZ_TARGETS answer decoders events typed_reader tree_streams script ini)
set(KELVO_FUZZ_LIBS_answer exchange model kelvo_script)
set(KELVO_FUZZ_LIBS_decoders exchange)
set(KELVO_FUZZ_LIBS_events exchange)
set(KELVO_FUZZ_LIBS_typed_reader model)
set(KELVO_FUZZ_LIBS_tree_streams model)
set(KELVO_FUZZ_LIBS_script kelvo_script)
set(KELVO_FUZZ_LIBS_ini model)
