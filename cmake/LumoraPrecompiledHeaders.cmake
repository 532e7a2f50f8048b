# Precompiled headers: the Qt, QCoro, JSON and standard headers that nearly every file includes are
# parsed once per target instead of once per file. Only headers from outside the project go in, so
# editing one of our own headers never rebuilds a precompiled header.
#
# GCC uses a precompiled header only when every macro defined on both command lines has the same
# value, so the tests share one header built by a target of their own (see lumora_use_test_pch):
# Qt Test's per-folder QT_TESTCASE_SOURCEDIR must not be defined where it is built.
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns all of them off (to check that every file includes what
# it uses).

set(LUMORA_PCH_HEADERS
  <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept> <string> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QApplication> <QColor> <QHBoxLayout> <QLabel> <QPainter> <QVBoxLayout> <QWidget>
  <QCoro/QCoroTask>
  <nlohmann/json.hpp>)

set(LUMORA_TEST_PCH_HEADERS ${LUMORA_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# The libraries of the program: one header each.
function(lumora_add_library_pch target)
  target_precompile_headers(${target} PRIVATE ${LUMORA_PCH_HEADERS})
endfunction()

# The tests' shared header, built once by a target that compiles nothing else.
function(lumora_add_test_pch)
  add_library(lumora_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
  target_link_libraries(lumora_test_pch PRIVATE
    GTest::gtest GTest::gmock Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json lumora_compile_options)
  target_precompile_headers(lumora_test_pch PRIVATE ${LUMORA_TEST_PCH_HEADERS})
  # Nothing here for moc: without this its generated file would be compiled with the header too.
  set_target_properties(lumora_test_pch PROPERTIES AUTOMOC OFF)
endfunction()

function(lumora_use_test_pch target)
  target_precompile_headers(${target} REUSE_FROM lumora_test_pch)
  # A test's generated moc file is nearly empty: loading the header would cost more than it saves.
  get_target_property(binaryDir ${target} BINARY_DIR)
  set_source_files_properties("${binaryDir}/${target}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
