# Every outside library but Qt, found once here and handed to the build files
# as one imported target each, dep::<name>, carrying its include paths,
# libraries and the defines its users must agree on. Only what the chosen
# parts of the build need is looked for. Qt comes through find_package(Qt6)
# where it is used.

find_package(PkgConfig REQUIRED)

# tarvelle_dependency(name LIBS targets... [DEFINES defines...])
function(tarvelle_dependency name)
  cmake_parse_arguments(D "" "" "LIBS;DEFINES" ${ARGN})
  add_library(dep::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(dep::${name} INTERFACE ${D_LIBS})
  if(D_DEFINES)
    target_compile_definitions(dep::${name} INTERFACE ${D_DEFINES})
  endif()
endfunction()

# The tool itself.
find_package(ICU REQUIRED COMPONENTS uc data)
tarvelle_dependency(icu LIBS ICU::uc ICU::data)

find_package(CURL REQUIRED)
tarvelle_dependency(curl LIBS CURL::libcurl)

pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
tarvelle_dependency(qrencode LIBS PkgConfig::QRENCODE)

# Finds the article body in a page.
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
tarvelle_dependency(gumbo LIBS PkgConfig::GUMBO)

find_package(nlohmann_json REQUIRED)
tarvelle_dependency(json LIBS nlohmann_json::nlohmann_json)

# The loopback servers of the tests and the demo portal.
if(TARVELLE_TESTS OR TARVELLE_GUI OR TARVELLE_BENCH)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  tarvelle_dependency(httplib LIBS PkgConfig::HTTPLIB)
endif()

if(TARVELLE_TESTS)
  find_package(GTest REQUIRED)
  tarvelle_dependency(gtest LIBS GTest::gtest GTest::gtest_main GTest::gmock)

  # Results hand their text over as UTF-8; every program that reads symbols
  # back must see the same declarations.
  find_package(ZXing REQUIRED)
  tarvelle_dependency(zxing LIBS ZXing::ZXing DEFINES ZX_USE_UTF8)
endif()

if(TARVELLE_BENCH)
  find_package(benchmark REQUIRED)
  tarvelle_dependency(benchmark LIBS benchmark::benchmark)
endif()
