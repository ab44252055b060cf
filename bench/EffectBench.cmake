# The engine's benchmark without the framework: built wherever Google Benchmark is found, the
# Windows build among them (given its benchmark_DIR), so the two can be measured side by side.
add_executable(nimbrale-effect-bench "${CMAKE_CURRENT_LIST_DIR}/EffectBench.cpp")
nimbrale_strict_sources("${CMAKE_CURRENT_LIST_DIR}/EffectBench.cpp")
target_link_libraries(nimbrale-effect-bench PRIVATE nimbrale_dsp benchmark::benchmark)
set_target_properties(nimbrale-effect-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
