// The shared value readers and the compact JSON writer.

#include <QtTest/QtTest>

#include "core/errors.h"
#include "cloud/valuekinds.h"
#include "core/valuetext.h"

using namespace velmora;

// These registrations let addColumn and QFETCH carry cloud::Value and std::optional<qint64> in the
// data tables.
Q_DECLARE_METATYPE(cloud::Value)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestValueText : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void textForms_data();
  void textForms();
  void readsIntegers_data();
  void readsIntegers();
  void writesCompactJson_data();
  void writesCompactJson();
  void looksUpMapElements();
  void refusesTextsNestedDeeperThan128Levels_data();
  void refusesTextsNestedDeeperThan128Levels();
};

// textForm returns text unchanged with no trimming, null as empty text, numbers as their decimal
// text and containers as compact JSON in their original key order.
void TestValueText::textForms_data() {
  QTest::addColumn<Value>("value");
  QTest::addColumn<QString>("text");
  QTest::addRow("text unchanged") << Value(" Drama ") << " Drama ";
  QTest::addRow("non-ASCII text") << Value(std::string("ဇာတ်")) << QString::fromUtf8("ဇာတ်");
  QTest::addRow("null") << Value() << "";
  QTest::addRow("integer") << Value(42) << "42";
  QTest::addRow("negative integer") << Value(-7) << "-7";
  // The largest unsigned 64-bit value prints in full and does not wrap to a negative number.
  QTest::addRow("large unsigned") << Value(18446744073709551615ULL) << "18446744073709551615";
  QTest::addRow("double") << Value(2.5) << "2.5";
  // A whole double keeps its ".0", so its text still differs from the integer 3.
  QTest::addRow("whole double stays a double") << Value(3.0) << "3.0";
  QTest::addRow("boolean") << Value(false) << "false";
  QTest::addRow("list") << Value::parse(R"([1,"a"])") << R"([1,"a"])";
  QTest::addRow("map keeps key order") << Value::parse(R"({"b":1,"a":2})") << R"({"b":1,"a":2})";
  // As the database read them: a reference shows its document's path, a geo
  // point its degrees, as both read before they kept their own kinds.
  QTest::addRow("document reference")
      << cloud::documentReference("projects/demo-velmora/databases/(default)/documents/telegram_accounts/42")
      << "telegram_accounts/42";
  // A geo point reads as a map with latitude first and then longitude, and degrees are written as
  // doubles, as in "96.0".
  QTest::addRow("geo point") << cloud::geoPointValue(16.8, 96.0) << R"({"latitude":16.8,"longitude":96.0})";
}

void TestValueText::textForms() {
  QFETCH(Value, value);
  QFETCH(QString, text);
  QCOMPARE(textForm(value), text);
}

// readInteger accepts only an optional sign followed by ASCII digits across the whole text, within
// qint64; everything else gives std::nullopt.
void TestValueText::readsIntegers_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<std::optional<qint64>>("number");
  const std::optional<qint64> none;
  QTest::addRow("digits") << "42" << std::optional<qint64>(42);
  QTest::addRow("leading zeros") << "0042" << std::optional<qint64>(42);
  QTest::addRow("plus sign") << "+5" << std::optional<qint64>(5);
  QTest::addRow("minus sign") << "-5" << std::optional<qint64>(-5);
  QTest::addRow("minus zero") << "-0" << std::optional<qint64>(0);
  // Both exact bounds are accepted and one step past either is refused, so overflow is detected
  // rather than wrapped.
  QTest::addRow("largest") << "9223372036854775807" << std::optional<qint64>(std::numeric_limits<qint64>::max());
  QTest::addRow("smallest") << "-9223372036854775808" << std::optional<qint64>(std::numeric_limits<qint64>::min());
  QTest::addRow("one above the largest") << "9223372036854775808" << none;
  QTest::addRow("one below the smallest") << "-9223372036854775809" << none;
  QTest::addRow("far too long") << "123456789012345678901234567890" << none;
  QTest::addRow("empty") << "" << none;
  QTest::addRow("sign alone") << "-" << none;
  QTest::addRow("two signs") << "+-1" << none;
  // Surrounding blanks are not trimmed, so " 4 " is refused.
  QTest::addRow("blanks around") << " 4 " << none;
  QTest::addRow("fraction") << "2.5" << none;
  QTest::addRow("hexadecimal") << "0x10" << none;
  QTest::addRow("exponent") << "1e3" << none;
  // Only ASCII digits count, so digit characters from other scripts are refused.
  QTest::addRow("non-ASCII digits") << QString::fromUtf8("၄၂") << none;
  QTest::addRow("trailing letter") << "42x" << none;
}

void TestValueText::readsIntegers() {
  QFETCH(QString, text);
  QFETCH(std::optional<qint64>, number);
  QCOMPARE(readInteger(text), number);
}

void TestValueText::writesCompactJson_data() {
  QTest::addColumn<Value>("value");
  QTest::addColumn<QByteArray>("json");
  QTest::addRow("no white space, key order kept")
      << Value::parse(R"({ "z" : [ 1 , 2.5 , null , true ], "a" : { } })") << QByteArray(R"({"z":[1,2.5,null,true],"a":{}})");
  QTest::addRow("slash as itself") << Value("https://a.example/b") << QByteArray(R"("https://a.example/b")");
  QTest::addRow("non-ASCII as UTF-8")
      << Value(std::string("ä မ 😀")) << QByteArray("\"\xc3\xa4 \xe1\x80\x99 \xf0\x9f\x98\x80\"");
  QTest::addRow("quote and backslash escaped") << Value("a\"b\\c") << QByteArray(R"("a\"b\\c")");
  QTest::addRow("short control escapes") << Value("\b\f\n\r\t") << QByteArray(R"("\b\f\n\r\t")");
  QTest::addRow("other control characters as \\u00XX")
      << Value(std::string("\x01\x1f", 2)) << QByteArray(R"("\u0001\u001f")");
  QTest::addRow("delete and line separator as themselves")
      << Value(std::string("\x7f\xe2\x80\xa8")) << QByteArray("\"\x7f\xe2\x80\xa8\"");
  // Value::parse keeps 1 and 1.0 apart, and "-0" is read as the integer zero, so it is written as
  // "0".
  QTest::addRow("integers apart from doubles") << Value::parse("[1,1.0,-0]") << QByteArray("[1,1.0,0]");
}

// Both writers must agree: the text form is exactly the UTF-8 decoding of the bytes.
void TestValueText::writesCompactJson() {
  QFETCH(Value, value);
  QFETCH(QByteArray, json);
  QCOMPARE(compactJson(value), json);
  QCOMPARE(compactJsonText(value), QString::fromUtf8(json));
}

// valueAt gives null for a missing key and for a value that is not a map; hasValueAt is false for
// an explicit null as well, so a null member counts as absent.
void TestValueText::looksUpMapElements() {
  const Value map = Value::parse(R"({"a":1,"n":null})");
  QCOMPARE(valueAt(map, "a"), Value(1));
  QVERIFY(valueAt(map, "missing").is_null());
  QVERIFY(valueAt(Value::parse("[1]"), "a").is_null());
  QVERIFY(hasValueAt(map, "a"));
  QVERIFY(!hasValueAt(map, "n"));
  QVERIFY(!hasValueAt(map, "missing"));
}

// The limit counts lists and maps together and applies to the depth open at any one time, not to
// the total number of containers.
void TestValueText::refusesTextsNestedDeeperThan128Levels_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<bool>("accepted");
  // For example, nested(2, '[', ']') builds "[[]]".
  const auto nested = [](int depth, char open, char close) {
    return QByteArray(depth, open) + QByteArray(depth, close);
  };
  QTest::addRow("128 lists") << nested(128, '[', ']') << true;
  QTest::addRow("129 lists") << nested(129, '[', ']') << false;
  // 64 maps outside 65 lists make 129 open levels, one past the limit.
  QTest::addRow("129 mixed, maps outside")
      << QByteArray("{\"a\":").repeated(64) + nested(65, '[', ']') + QByteArray(64, '}') << false;
  // Each branch reaches 101 levels, the outer list plus 100, so siblings stay within the limit.
  QTest::addRow("siblings do not add up") << "[" + nested(100, '[', ']') + "," + nested(100, '[', ']') + "]"
                                          << true;
  // The 300 brackets inside the string would pass the limit if they were counted.
  QTest::addRow("brackets inside texts do not count") << "[\"" + QByteArray(300, '[') + "\"]" << true;
  // The escaped quote \" does not close the string, so the 300 '{' that follow are still string
  // content.
  QTest::addRow("an escaped quote does not end the text") << "[\"\\\"" + QByteArray(300, '{') + "\"]" << true;
  // Even with no closing brackets, the text must fail with the nesting message, because the catch
  // compares that exact message.
  QTest::addRow("200,000 unclosed lists") << QByteArray(200000, '[') << false;
}

void TestValueText::refusesTextsNestedDeeperThan128Levels() {
  QFETCH(QByteArray, text);
  QFETCH(bool, accepted);
  // An accepted row must parse without throwing, and a refused row must throw FormatError with the
  // exact message; other exception types are not caught here.
  try {
    const Value value = parseJsonWithinNestingLimit(text.toStdString());
    QVERIFY2(accepted, "a text nested too deeply was read");
  } catch (const FormatError& error) {
    QVERIFY2(!accepted, qPrintable(error.message()));
    QCOMPARE(error.message(), QStringLiteral("The JSON text is nested deeper than 128 levels."));
  }
}

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_valuetext.moc"
