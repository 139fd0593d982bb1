# cmake -DSOURCE_DIR=<tree> -P CheckTestMacros.cmake
#
# Fails when a test uses QTest's checking macros (QCOMPARE, QVERIFY, QTRY_*): outside QTest's own
# runner they only print a failure and return, so the GoogleTest case around them still passes.
# Wait with Test::WaitFor and check with EXPECT_/ASSERT_ instead.

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "Pass -DSOURCE_DIR=<source tree>")
endif()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/Tests/*.cpp ${SOURCE_DIR}/Tests/*.h
     ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h)
set(problems "")
foreach(file ${files})
    file(STRINGS ${SOURCE_DIR}/${file} hits REGEX "(QTRY_[A-Z_]+|QCOMPARE|QVERIFY[A-Z0-9_]*)\\(")
    foreach(hit ${hits})
        string(STRIP "${hit}" hit)
        string(APPEND problems "${file}: ${hit}\n")
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "QTest's checks never fail a GoogleTest case:\n${problems}")
endif()
