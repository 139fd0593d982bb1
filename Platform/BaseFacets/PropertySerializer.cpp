/*
 * Turns a property tree into compact JSON and back. Writing goes from ToString into ToJson and
 * ChildrenToJson, which call each other down the tree; reading goes from FromString into FromJson
 * and ChildrenFromJson in the same way. The stream overloads only wrap these two text functions.
 * Each property becomes an object with its name and at most one value, whose key tells the type,
 * and values that JSON cannot carry exactly are written as text. Malformed input ends in a
 * PropertyException from Fail, and the target property is replaced only after the whole text has
 * been read.
 */
#include "BaseFacets/PropertySerializer.h"

#include "BaseFacets/ioPath.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Velmora::Core {

namespace {

const QString KeyName = QStringLiteral("name");
const QString KeyString = QStringLiteral("string");
const QString KeyInt = QStringLiteral("int");
const QString KeyDouble = QStringLiteral("double");
const QString KeyBool = QStringLiteral("bool");
const QString KeyArray = QStringLiteral("array");
const QString KeyValue = QStringLiteral("value");
const QString Base64Suffix = QStringLiteral("Base64");

// JSON numbers pass through double here, which holds each integer up to this size exactly;
// 9007199254740993 would already come back as 9007199254740992.
constexpr long long MaxExactInt = 9007199254740992LL; // 2^53
// Bounds the recursion of FromJson, so deeply nested input fails with an exception instead of
// using up the stack.
constexpr int MaxDepth = 512;

// Being noreturn lets the value readers end in a call to it without a return statement.
[[noreturn]] void Fail(const std::string& what)
{
    VELMORA_THROW(PropertyException("Malformed property text: " + what));
}

bool IsValidUtf8(const std::string& bytes)
{
    // Invalid sequences decode to U+FFFD and so do not encode back to the same bytes.
    return QStringToUtf8Bytes(QString::fromUtf8(bytes.data(), int(bytes.size()))) == bytes;
}

// Text that is valid UTF-8 goes in as a JSON string; other bytes as base64 under key + "Base64".
void PutText(QJsonObject& object, const QString& key, const std::string& bytes)
{
    if (IsValidUtf8(bytes)) {
        object.insert(key, QString::fromUtf8(bytes.data(), int(bytes.size())));
    } else {
        // A string of the single byte 0xFF, for example, is stored as "/w==" under "stringBase64".
        const QByteArray raw(bytes.data(), int(bytes.size()));
        object.insert(key + Base64Suffix, QString::fromLatin1(raw.toBase64()));
    }
}

// Reverses PutText. The plain key wins when both are present; false means neither is there and
// leaves `bytes` as it was, while a key with a bad value throws.
bool TakeText(const QJsonObject& object, const QString& key, std::string& bytes)
{
    const auto plain = object.find(key);
    if (plain != object.end()) {
        if (!plain->isString())
            Fail("\"" + key.toStdString() + "\" is not a string");
        const QByteArray utf8 = plain->toString().toUtf8();
        bytes.assign(utf8.constData(), std::size_t(utf8.size()));
        return true;
    }
    const auto encoded = object.find(key + Base64Suffix);
    if (encoded != object.end()) {
        if (!encoded->isString())
            Fail("\"" + key.toStdString() + "Base64\" is not a string");
        // Without this option Qt skips invalid characters and would return altered bytes instead
        // of an error.
        const auto result = QByteArray::fromBase64Encoding(encoded->toString().toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            Fail("\"" + key.toStdString() + "Base64\" is not valid base64");
        bytes.assign(result.decoded.constData(), std::size_t(result.decoded.size()));
        return true;
    }
    return false;
}

QJsonObject ToJson(const Property& property);

QJsonArray ChildrenToJson(const Property& property)
{
    QJsonArray children;
    for (const Property& child : property)
        children.append(ToJson(child));
    return children;
}

QJsonObject ToJson(const Property& property)
{
    QJsonObject object;
    PutText(object, KeyName, property.GetName());
    switch (property.GetType()) {
    case PT_EMPTY:
        // Only the name is written; FromJson reads an object without a value key back as an empty
        // property.
        break;
    case PT_STRING:
        PutText(object, KeyString, property.GetString());
        break;
    case PT_BOOL:
        object.insert(KeyBool, property.GetBool());
        break;
    case PT_INT64: {
        const long long value = property.GetInt64();
        // Beyond the exact range the number goes in as decimal text, which IntFromJson accepts as
        // well.
        if (value >= -MaxExactInt && value <= MaxExactInt)
            object.insert(KeyInt, double(value));
        else
            object.insert(KeyInt, QString::number(value));
        break;
    }
    case PT_DOUBLE: {
        const double value = property.GetDouble();
        // JSON has no numbers for NaN and the infinities, so they become the three words that
        // DoubleFromJson knows.
        if (std::isfinite(value))
            object.insert(KeyDouble, value);
        else
            object.insert(KeyDouble, std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"));
        break;
    }
    case PT_ARRAY:
        object.insert(KeyArray, ChildrenToJson(property));
        break;
    }
    return object;
}

long long IntFromJson(const QJsonValue& value)
{
    if (value.isDouble()) {
        // The range is checked before the cast, because casting a double that does not fit the
        // integer type is undefined.
        const double d = value.toDouble();
        if (d != std::floor(d) || d < -MaxExactInt || d > MaxExactInt)
            Fail("\"int\" is not an exact integer");
        return static_cast<long long>(d);
    }
    if (value.isString()) {
        const std::string text = value.toString().toStdString();
        char* end = nullptr;
        // std::strtoll sets errno on overflow but never clears it, so an old error must be removed
        // first. The test of `end` then refuses trailing characters such as in "12x".
        errno = 0;
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || errno != 0 || *end != '\0')
            Fail("\"int\" text is not a 64-bit integer");
        return parsed;
    }
    Fail("\"int\" is neither a number nor a string");
}

double DoubleFromJson(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        const QString text = value.toString();
        if (text == QLatin1String("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        if (text == QLatin1String("inf"))
            return std::numeric_limits<double>::infinity();
        if (text == QLatin1String("-inf"))
            return -std::numeric_limits<double>::infinity();
    }
    // Reached for any other text too: numbers written as strings are not accepted here, unlike in
    // IntFromJson.
    Fail("\"double\" is not a number");
}

void ChildrenFromJson(const QJsonValue& value, Property& property, int depth);

Property FromJson(const QJsonValue& value, int depth)
{
    // The root has depth 0 and each array level adds one, so 512 is still read and 513 fails.
    if (depth > MaxDepth)
        Fail("nested too deeply");
    if (!value.isObject())
        Fail("a property is not a JSON object");
    const QJsonObject object = value.toObject();

    std::string name;
    // The result is ignored on purpose of the format's leniency: an object without a name gives a
    // property with an empty one.
    TakeText(object, KeyName, name);
    Property property(name);

    // Counts the value keys found. Each one overwrites the value before it, so the check at the
    // end is what refuses an object with both "int" and "string", for example.
    int kinds = 0;
    std::string text;
    if (TakeText(object, KeyString, text)) {
        property = text;
        ++kinds;
    }
    if (object.contains(KeyInt)) {
        property = IntFromJson(object.value(KeyInt));
        ++kinds;
    }
    if (object.contains(KeyDouble)) {
        property = DoubleFromJson(object.value(KeyDouble));
        ++kinds;
    }
    if (object.contains(KeyBool)) {
        if (!object.value(KeyBool).isBool())
            Fail("\"bool\" is not true or false");
        property = object.value(KeyBool).toBool();
        ++kinds;
    }
    // An untyped form that is read but never written by ToJson. The type follows from the JSON
    // value: 3 and 3.0 become the integer 3, 3.5 a double, and whole numbers beyond 2^53 stay
    // doubles.
    if (object.contains(KeyValue)) {
        const QJsonValue v = object.value(KeyValue);
        if (v.isString()) {
            const QByteArray utf8 = v.toString().toUtf8();
            property = std::string(utf8.constData(), std::size_t(utf8.size()));
        } else if (v.isBool()) {
            property = v.toBool();
        } else if (v.isDouble()) {
            const double d = v.toDouble();
            if (d == std::floor(d) && d >= -MaxExactInt && d <= MaxExactInt)
                property = static_cast<long long>(d);
            else
                property = d;
        } else {
            Fail("\"value\" is not a string, number or boolean");
        }
        ++kinds;
    }
    if (object.contains(KeyArray)) {
        // Set before the children are added, so that an empty JSON array still gives an array
        // property and not an empty one.
        property.SetArrayType();
        ChildrenFromJson(object.value(KeyArray), property, depth + 1);
        ++kinds;
    }
    if (kinds > 1)
        Fail("property \"" + name + "\" has more than one value");
    return property;
}

void ChildrenFromJson(const QJsonValue& value, Property& property, int depth)
{
    if (!value.isArray())
        Fail("children are not a JSON array");
    for (const QJsonValue& child : value.toArray())
        property.Add(FromJson(child, depth));
}

} // namespace

void PropertySerializer::Serialize(const Property& property, IDataOutput& output, bool withRoot)
{
    // The whole text is built in memory first, so a failure while converting leaves the output
    // unwritten.
    output.Write(ToString(property, withRoot));
}

void PropertySerializer::Serialize(const Property& property, const DataOutputPtr& output, bool withRoot)
{
    if (!output)
        VELMORA_THROW(std::invalid_argument("PropertySerializer::Serialize: no output"));
    Serialize(property, *output, withRoot);
}

void PropertySerializer::Deserialize(Property& property, IDataInput& input, bool withRoot)
{
    FromString(property, input.ReadAll(MaxInputSize), withRoot);
}

void PropertySerializer::Deserialize(Property& property, const DataInputPtr& input, bool withRoot)
{
    if (!input)
        VELMORA_THROW(std::invalid_argument("PropertySerializer::Deserialize: no input"));
    Deserialize(property, *input, withRoot);
}

std::string PropertySerializer::ToString(const Property& property, bool withRoot)
{
    // Without the root only the children are written; the property's own name and any value of its
    // own are left out.
    const QJsonDocument document =
        withRoot ? QJsonDocument(ToJson(property)) : QJsonDocument(ChildrenToJson(property));
    const QByteArray json = document.toJson(QJsonDocument::Compact);
    return std::string(json.constData(), std::size_t(json.size()));
}

void PropertySerializer::FromString(Property& property, const std::string& text, bool withRoot)
{
    // Checked before parsing, and before the size is narrowed to int below.
    if (text.size() > MaxInputSize)
        Fail("input is larger than " + std::to_string(MaxInputSize) + " bytes");
    QJsonParseError error;
    // fromRawData does not copy the text, which is fine because `text` outlives the parse.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), int(text.size())), &error);
    if (error.error != QJsonParseError::NoError)
        Fail(error.errorString().toStdString() + " at offset " + std::to_string(error.offset));

    if (withRoot) {
        if (!document.isObject())
            Fail("the document is not a property object");
        // Built aside and moved in at the end, so an exception on the way leaves the caller's
        // property untouched.
        Property result = FromJson(document.object(), 0);
        property = std::move(result);
        return;
    }
    if (!document.isArray())
        Fail("the document is not an array of properties");
    // Text without a root carries no name, so the property keeps its own, while its old value and
    // children are replaced. The children start at depth 1, as they do below a written root, so
    // both forms have the same nesting limit.
    Property result(property.GetName());
    result.SetArrayType();
    ChildrenFromJson(document.array(), result, 1);
    property = std::move(result);
}

} // namespace Velmora::Core
