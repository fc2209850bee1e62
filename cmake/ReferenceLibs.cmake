# TA-Lib and Tulip Indicators, unpacked by tools/fetch-reference-libs.sh into external/: compiled
# for the tests and benchmarks that compare the formula engine's built-ins against them, never
# linked into the program. Programs that use them link `reflibs`; without the sources it is
# empty and the tests that need them fail (TELVARO_REFERENCE_LIBS undefined).
set(TELVARO_TALIB_DIR ${CMAKE_SOURCE_DIR}/external/talib/src/lib)
set(TELVARO_TULIP_DIR ${CMAKE_SOURCE_DIR}/external/tulind/external)
add_library(reflibs INTERFACE)
if(EXISTS ${TELVARO_TALIB_DIR}/include/ta_libc.h AND EXISTS ${TELVARO_TULIP_DIR}/tiamalgamation.c)
  file(GLOB talib_sources ${TELVARO_TALIB_DIR}/src/ta_func/*.c ${TELVARO_TALIB_DIR}/src/ta_common/*.c)
  add_library(ref_talib STATIC ${talib_sources})
  target_include_directories(ref_talib SYSTEM PUBLIC ${TELVARO_TALIB_DIR}/include
    PRIVATE ${TELVARO_TALIB_DIR}/src/ta_common)
  add_library(ref_tulip STATIC ${TELVARO_TULIP_DIR}/tiamalgamation.c)
  target_include_directories(ref_tulip SYSTEM PUBLIC ${TELVARO_TULIP_DIR})
  # Their own code, built as it stands.
  set_target_properties(ref_talib ref_tulip PROPERTIES C_STANDARD 99 COMPILE_OPTIONS -w)
  target_link_libraries(reflibs INTERFACE ref_talib ref_tulip m)
  target_compile_definitions(reflibs INTERFACE TELVARO_REFERENCE_LIBS=1)
else()
  message(WARNING "TA-Lib and Tulip sources are missing (run tools/fetch-reference-libs.sh): "
    "the reference tests will fail")
endif()
