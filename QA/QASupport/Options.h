#pragma once

#include <QString>

#include <map>

namespace Velmora::QA {

enum OptionTypes : int {
    // Path of a test configuration file whose "GetProductVersion" overrides the product version.
    TestCustomizationConfig = 0,
};

// Names of the test options, by type.
extern const std::map<OptionTypes, QString> options;

} // namespace Velmora::QA
