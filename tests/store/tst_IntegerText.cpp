// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "system/AppError.h"
#include "system/IntegerText.h"

// Integer text is the one form in which numbers are read from the settings, the desktop values
// and the interval field.
class TestIntegerText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this function with parses() through the _data suffix and runs parses() once
    // per row. A row holds the text, whether it converts and the number it gives.
    void parses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint32>("value");

        const auto ok = [](const char *tag, const char *text, qint32 value) {
            QTest::newRow(tag) << QByteArray(text) << true << value;
        };
        // The 0 just fills the value column; parses() does not compare it when valid is false.
        const auto bad = [](const char *tag, const char *text) {
            QTest::newRow(tag) << QByteArray(text) << false << 0;
        };
        ok("decimal", "42", 42);
        ok("leading spaces", "  42", 42);
        ok("plus", "+7", 7);
        ok("minus", "-3", -3);
        ok("minus zero", "-0", 0);
        ok("leading zeros", "0007", 7);
        ok("lowest", "-2147483648", INT_MIN);
        ok("highest", "2147483647", INT_MAX);
        ok("dollar hex", "$10", 16);
        ok("x hex", "x1f", 31);
        ok("X hex", "XFF", 255);
        ok("0x hex", "0x7fffffff", INT_MAX);
        ok("0X hex", "0X10", 16);
        // Hex gives the 32 bits of the result, not its magnitude, so 4294967295 wraps to -1 here
        // and $80000000 becomes the lowest value.
        ok("hex all ones is -1", "$FFFFFFFF", -1);
        ok("hex sign bit", "$80000000", INT_MIN);
        // Twelve digits are accepted because the limit is on the value and not on the number of
        // digits; $100000000 below needs a 33rd bit and fails.
        ok("hex leading zeros", "$000000000001", 1);
        ok("hex after spaces", "  $a", 10);
        ok("style 300", "300", 300);

        bad("empty", "");
        bad("only spaces", "   ");
        bad("trailing space", "42 ");
        bad("trailing letter", "42a");
        bad("below lowest", "-2147483649");
        bad("above highest", "2147483648");
        bad("far overflow", "99999999999999999999");
        bad("hex over 32 bits", "$100000000");
        bad("sign alone", "-");
        bad("double sign", "--1");
        bad("signed hex", "-$1");
        bad("plus hex", "+0x1");
        bad("dollar alone", "$");
        bad("0x alone", "0x");
        bad("bad hex digit", "$1G");
        bad("leading tab", "\t1");
        bad("space after sign", "- 1");
        bad("decimal point", "1.0");
    }

    void parses()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(qint32, value);
        const std::optional<qint32> parsed = tryStrToInt(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
        // The row "style 300" gives 300 both as a parsed value and as the default, so this line
        // cannot tell the two apart there; the has_value() check above does.
        QCOMPARE(strToIntDef(text, 300), valid ? value : 300);
    }

    void strictConversionNamesTheText()
    {
        try {
            // If no error comes, QFAIL ends the test, so a silent success cannot pass.
            strToInt("42 ");
            QFAIL("no error");
        } catch (const AppError &error) {
            QCOMPARE(error.message(), QStringLiteral("'42 ' is not a valid integer value"));
        }
        QCOMPARE(strToInt("  -12"), -12);
    }

    void writesPlainSignedDecimal()
    {
        QCOMPARE(intToStr(-1), QByteArray("-1"));
        QCOMPARE(intToStr(INT_MIN), QByteArray("-2147483648"));
        QCOMPARE(intToStr(255), QByteArray("255"));
        // The lowest value has no positive counterpart in 32 bits, so reading the digits first and
        // negating afterwards would overflow.
        QCOMPARE(tryStrToInt(intToStr(INT_MIN)), std::optional<qint32>(INT_MIN));
    }
};

QTEST_GUILESS_MAIN(TestIntegerText)
#include "tst_IntegerText.moc"
