// Bytes, text and file types: Base64, text-encoding detection, uniform types.
#include "CorvelTest.h"

#include "CorvelDataHelpers.h"
#include "KoStringUtil.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Every byte of a literal, NULs included.
template <std::size_t N>
QByteArray raw(const char (&literal)[N])
{
    // N counts the NUL that the compiler adds at the end, so N - 1 drops just that one.
    // raw("a\0b") has N = 4 and yields three bytes, where a plain char pointer would stop after
    // "a".
    return QByteArray(literal, N - 1);
}

// size() counts 16-bit units, not characters, so doubling it gives the byte count. A character
// outside the BMP is two units and comes out as four bytes.
QByteArray utf16le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray utf16be(const QString& text)
{
    QByteArray out;
    // Walking the units in order keeps a surrogate pair high half first. The shift puts the upper
    // byte in front: U+20AC becomes 20 AC.
    for (const QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

QByteArray utf32(const QString& text, bool littleEndian)
{
    QByteArray out;
    // toUcs4() joins surrogate pairs, so U+1F40D is one value here and takes four bytes, not
    // eight.
    for (const char32_t u : text.toUcs4()) {
        // b holds the big-endian order, and the loop reads it backwards for little-endian. U+1F40D
        // is 00 01 F4 0D in b and is written as 0D F4 01 00 when littleEndian is set.
        const char b[4] = {char(u >> 24), char((u >> 16) & 0xFF), char((u >> 8) & 0xFF), char(u & 0xFF)};
        for (int i = 0; i < 4; ++i) {
            out.append(littleEndian ? b[3 - i] : b[i]);
        }
    }
    return out;
}

// A few sentences, long enough for a statistical detector to be sure.
QString prose()
{
    // Every character here must exist in Latin-1, because the tests call toLatin1() on this text
    // and expect the original back after decoding.
    return QString::fromUtf8(
        "Le café de la gare était fermé; nous sommes allés à l'hôtel où la crème brûlée était déjà prête. "
        "Ça m'a rappelé les étés passés à Genève, près du lac, où les élèves répétaient leurs leçons de français. "
        "Où est la bibliothèque? À côté de l'église, derrière le théâtre.\n");
}

}  // namespace

// Qt Test pairs slots by name: x_data() fills a table and x() runs once per row, fetching columns
// by their names. A slot or column renamed on one side only breaks that link.
class TestDataHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void base64_data();
    void base64();
    void base64OfLongTextHasNoLineBreaks();
    void detectsEncoding_data();
    void detectsEncoding();
    void utf16WithoutByteOrderMark();
    void binaryIsNotText_data();
    void binaryIsNotText();
    void detectedEncodingAlwaysDecodes_data();
    void detectedEncodingAlwaysDecodes();
    void decodeEncodeRoundTrip_data();
    void decodeEncodeRoundTrip();
    void conversionsAreStrict();
    void uniformTypes_data();
    void uniformTypes();
};

void TestDataHelpers::base64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << "";
    // One input byte fills two symbols and needs two pads, two bytes fill three symbols and need
    // one, and three bytes come out even.
    QTest::newRow("one character") << "a" << "YQ==";
    QTest::newRow("two characters, one pad") << "ab" << "YWI=";
    QTest::newRow("three characters, no pad") << "abc" << "YWJj";
    // The bytes 3F 3E 3E split into the 6-bit values 15, 51, 56 and 62. Value 62 is "+" in the
    // standard alphabet and "-" in the URL variant.
    QTest::newRow("plus, not minus") << "?>>" << "Pz4+";
    // 3F 3F 3F ends in the 6-bit value 63, the other symbol on which the two alphabets differ.
    QTest::newRow("slash, not underscore") << "???" << "Pz8/";
    // From UTF-8 bytes, never Latin-1 or UTF-16.
    QTest::newRow("non-ASCII path") << QString::fromUtf8("/home/zoë/Projets") << "L2hvbWUvem/Dqy9Qcm9qZXRz";
    // Four UTF-8 bytes make one full group of three plus one left over, hence eight symbols with
    // two pads.
    QTest::newRow("astral character") << QString::fromUtf8("\xF0\x9F\x90\x8D") << "8J+QjQ==";
}

void TestDataHelpers::base64()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(to_base64(text), expected);
    // Padding must always complete the last group of four; the empty text passes with size 0.
    QCOMPARE(to_base64(text).size() % 4, 0);
}

void TestDataHelpers::base64OfLongTextHasNoLineBreaks()
{
    const QString text(300, u'x');
    const QString encoded = to_base64(text);
    // 300 ASCII characters are 300 bytes, or 100 groups of three, and so 400 symbols. Line
    // wrapping in the MIME style would make the result longer.
    QCOMPARE(encoded.size(), 400);
    QVERIFY(!encoded.contains(u'\n'));
    QVERIFY(!encoded.contains(u'\r'));
    QCOMPARE(QByteArray::fromBase64(encoded.toLatin1()), text.toUtf8());
}

void TestDataHelpers::detectsEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("accepted");  // any of these names is right
    QTest::addColumn<QString>("text");          // what the bytes say, without a byte-order mark

    // The sample mixes characters of one, two, three and four UTF-8 bytes, and the last one is a
    // surrogate pair in UTF-16.
    const QString sample = QString::fromUtf8("héllo wörld \xE2\x82\xAC \xF0\x9F\x90\x8D");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" + sample.toUtf8()) << QStringList{"UTF-8"} << sample;
    QTest::newRow("UTF-16LE with BOM")
        << QByteArray("\xFF\xFE" + utf16le(sample)) << QStringList{"UTF-16LE"} << sample;
    QTest::newRow("UTF-16BE with BOM")
        << QByteArray("\xFE\xFF" + utf16be(sample)) << QStringList{"UTF-16BE"} << sample;
    // The UTF-32LE mark FF FE 00 00 starts with the UTF-16LE mark FF FE, so the longer mark has to
    // win. raw() is needed because the mark contains NULs.
    QTest::newRow("UTF-32LE with BOM")
        << QByteArray(raw("\xFF\xFE\x00\x00") + utf32(sample, true)) << QStringList{"UTF-32LE"} << sample;
    QTest::newRow("UTF-32BE with BOM")
        << QByteArray(raw("\x00\x00\xFE\xFF") + utf32(sample, false)) << QStringList{"UTF-32BE"} << sample;
    // Pure ASCII fits many charsets, but UTF-8 is the only name accepted for it.
    QTest::newRow("ASCII") << QByteArray("print('hello')\n") << QStringList{"UTF-8"} << "print('hello')\n";
    QTest::newRow("strict UTF-8") << sample.toUtf8() << QStringList{"UTF-8"} << sample;
    // No byte of this prose falls in 80 to 9F, the range where ISO-8859-1 and windows-1252 differ,
    // so both names decode it alike.
    QTest::newRow("Latin-1 prose") << prose().toLatin1() << QStringList{"ISO-8859-1", "windows-1252"} << prose();
    const QString quoted = QString::fromUtf8("\xE2\x80\x9CQuoted\xE2\x80\x9D text \xE2\x80\x94 it\xE2\x80\x99s ") + prose();
    QByteArray cp1252 = prose().toLatin1();
    // These bytes are curly quotes, a dash and an apostrophe in windows-1252 but control
    // characters in ISO-8859-1, which is why only one name is accepted for this row.
    cp1252.prepend("\x93Quoted\x94 text \x97 it\x92s ");
    QTest::newRow("Windows-1252 quotes") << cp1252 << QStringList{"windows-1252"} << quoted;
}

void TestDataHelpers::detectsEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, accepted);
    QFETCH(QString, text);

    const auto encoding = stringEncoding(bytes);
    QVERIFY(encoding);
    QVERIFY2(accepted.contains(QString::fromLatin1(encoding->name())), encoding->name().constData());
    const auto decoded = encoding->decode(bytes);
    QVERIFY(decoded);
    QString withoutMark = *decoded;
    // decode() keeps a byte-order mark as U+FEFF, while the text column leaves it out, so it is
    // removed from a copy before comparing.
    if (withoutMark.startsWith(QChar(0xFEFF))) {
        withoutMark.remove(0, 1);
    }
    QCOMPARE(withoutMark, text);
    // This encodes the decoded text with its mark still in place; using withoutMark would lose the
    // leading bytes and fail the rows that have one.
    QCOMPARE(encoding->encode(*decoded), std::optional<QByteArray>(bytes));
}

void TestDataHelpers::utf16WithoutByteOrderMark()
{
    // The text is all ASCII, so every second byte is zero in UTF-16. Which half is zero tells the
    // two byte orders apart.
    const QString text = QStringLiteral("def main():\n    print(\"hello, world\")\n\nif __name__ == \"__main__\":\n    main()\n");
    for (const bool little : {true, false}) {
        const QByteArray bytes = little ? utf16le(text) : utf16be(text);
        const auto encoding = stringEncoding(bytes);
        if (!encoding) {
            // QSKIP leaves the whole function, so when the little-endian pass is not recognised
            // the big-endian one is not tried.
            QSKIP("this ICU does not recognise UTF-16 without a byte-order mark");
        }
        QCOMPARE(encoding->name(), little ? QByteArray("UTF-16LE") : QByteArray("UTF-16BE"));
        QCOMPARE(encoding->decode(bytes), std::optional<QString>(text));
    }
}

void TestDataHelpers::binaryIsNotText_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("PNG header") << raw("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x01\x00\x00\x00\x01\x00\x08\x06\x00\x00\x00");
    // The literal is split after \x7F because a hex escape takes every hex digit that follows, and
    // the E of ELF is one.
    QTest::newRow("ELF header") << raw("\x7F" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x3E\x00\x01\x00\x00\x00"
                                       "\x40\x10\x00\x00\x00\x00\x00\x00");
    QTest::newRow("text with a NUL in the middle") << raw("hello\0world, this is ASCII text with one NUL\n");
    QByteArray noise(4096, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator generator(20240611);
    for (char& c : noise) {
        c = char(generator.bounded(256));
    }
    // Zeros are set by hand so that the row holds NULs whatever the generator produced.
    noise[100] = '\0';
    noise[101] = '\0';
    noise[102] = '\0';
    QTest::newRow("random bytes with NULs") << noise;
}

void TestDataHelpers::binaryIsNotText()
{
    QFETCH(QByteArray, bytes);
    const auto encoding = stringEncoding(bytes);
    // The passing case has no encoding to dereference, so the message falls back to an empty text.
    // On failure it names the charset that was found.
    QVERIFY2(!encoding, encoding ? encoding->name().constData() : "");
}

void TestDataHelpers::detectedEncodingAlwaysDecodes_data()
{
    // Inputs at the borders of the detector: an encoding it names must read the bytes.
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray();
    // The mark promises UTF-8, but the é of "café" is the single byte E9 followed by a space,
    // which is not valid UTF-8.
    QTest::newRow("UTF-8 BOM then Latin-1") << QByteArray("\xEF\xBB\xBF" + prose().toLatin1());
    // Seven bytes: the mark, two full units and half of a third.
    QTest::newRow("UTF-16LE BOM, odd length") << raw("\xFF\xFEh\0i\0!");
    // D800 is a high surrogate and must be followed by a low one, but 0041 follows.
    QTest::newRow("UTF-16BE BOM, lone surrogate") << raw("\xFE\xFF\xD8\x00\x00\x41");
    // Read as little-endian, the last four bytes are 0x110000, one past the highest code point,
    // 0x10FFFF.
    QTest::newRow("UTF-32LE BOM, out of range") << raw("\xFF\xFE\x00\x00\x00\x00\x11\x00");
    // The same bytes can also be read as a UTF-16LE mark followed by U+0000.
    QTest::newRow("UTF-32LE BOM alone") << raw("\xFF\xFE\x00\x00");
    QTest::newRow("UTF-16 BOM alone") << QByteArray("\xFF\xFE");
    // C0 AF spells "/" in two bytes where one is enough, a form UTF-8 forbids.
    QTest::newRow("overlong UTF-8") << QByteArray("\xC0\xAF\xC0\xAF plain");
    // ED A0 80 is the three-byte pattern for the surrogate U+D800, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("abc \xED\xA0\x80 def");
    QTest::newRow("truncated UTF-8") << QByteArray("caf\xC3");
    QTest::newRow("all NULs") << QByteArray(64, '\0');
    // These five byte values have no character assigned in windows-1252, while ISO-8859-1 reads
    // them as control characters.
    QTest::newRow("C1 controls") << QByteArray("\x81\x8D\x8F\x90\x9D\x81\x8D\x8F\x90\x9D");
}

void TestDataHelpers::detectedEncodingAlwaysDecodes()
{
    QFETCH(QByteArray, bytes);
    const auto encoding = stringEncoding(bytes);
    if (!encoding) {
        return;  // not recognised as text: allowed
    }
    const auto decoded = encoding->decode(bytes);
    QVERIFY2(decoded, encoding->name().constData());
    // Decoding alone is not enough: a decoder that put replacement characters in place of bad
    // bytes would succeed above but could not give the input back.
    QCOMPARE(encoding->encode(*decoded), std::optional<QByteArray>(bytes));
}

void TestDataHelpers::decodeEncodeRoundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    // raw() keeps the NUL and the text after it, so the round trip also covers an embedded NUL, a
    // CRLF and a tab.
    const QString mixed = QString::fromUtf8(raw("Grüße, 世界! \xF0\x9F\x90\x8D\r\n\ttab\0nul"));
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << mixed;
    QTest::newRow("UTF-16LE") << QByteArray("UTF-16LE") << mixed;
    QTest::newRow("UTF-16BE") << QByteArray("UTF-16BE") << mixed;
    QTest::newRow("UTF-32LE") << QByteArray("UTF-32LE") << mixed;
    QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1") << QString::fromUtf8("Grüße ÿ ©");
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << QString::fromUtf8("“quotes” € — ‘x’");
    QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS") << QString::fromUtf8("日本語のテキスト");
    // QString equality treats null and empty alike, so the decoder may return either.
    QTest::newRow("empty") << QByteArray("UTF-8") << QString();
    // Longer than the first output buffer guess for every byte count.
    QTest::newRow("long UTF-32") << QByteArray("UTF-32LE") << QString(5000, u'q');
    QTest::newRow("long ASCII") << QByteArray("UTF-8") << QString(100000, u'a');
}

void TestDataHelpers::decodeEncodeRoundTrip()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);

    const CorvelTextEncoding encoding(name);
    const auto bytes = encoding.encode(text);
    QVERIFY(bytes);
    // A mark added by encode() would come back as an extra U+FEFF and fail this comparison.
    QCOMPARE(encoding.decode(*bytes), std::optional<QString>(text));
}

void TestDataHelpers::conversionsAreStrict()
{
    // Characters the encoding cannot hold, and bytes that are not valid in it.
    QCOMPARE(CorvelTextEncoding("ISO-8859-1").encode(QString::fromUtf8("price: €5")), std::nullopt);
    QCOMPARE(CorvelTextEncoding("windows-1252").encode(QString::fromUtf8("日本")), std::nullopt);
    // E9 announces a three-byte sequence and C3 in the next check a two-byte one, and the input
    // ends before either is complete. The result is no text at all, not a shortened one.
    QCOMPARE(CorvelTextEncoding("UTF-8").decode("caf\xE9"), std::nullopt);
    QCOMPARE(CorvelTextEncoding("UTF-8").decode("caf\xC3"), std::nullopt);
    // Three bytes are one UTF-16 unit and a half.
    QCOMPARE(CorvelTextEncoding("UTF-16LE").decode(raw("a\0b")), std::nullopt);
    QCOMPARE(CorvelTextEncoding("UTF-8").encode(QString(QChar(0xD800))), std::nullopt);
    // An encoding nobody knows converts nothing.
    QCOMPARE(CorvelTextEncoding("no-such-charset").decode("abc"), std::nullopt);
    QCOMPARE(CorvelTextEncoding("no-such-charset").encode(QStringLiteral("abc")), std::nullopt);
    // A byte-order mark is kept as a character, so writing back restores it.
    QCOMPARE(CorvelTextEncoding("UTF-16LE").decode(raw("\xFF\xFEh\0")), std::optional(QStringLiteral("\uFEFFh")));
}

void TestDataHelpers::uniformTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("image");

    QTest::newRow("Makefile") << "Makefile" << true << false;
    QTest::newRow("README") << "README" << true << false;
    // SVG files count neither as folders nor as images for isImageFile().
    QTest::newRow("logo.svg") << "logo.svg" << false << false;
    QTest::newRow("logo.svgz") << "logo.svgz" << false << false;
    QTest::newRow("photo.png") << "photo.png" << false << true;
    QTest::newRow("photo.jpeg") << "photo.jpeg" << false << true;
    QTest::newRow("photo.jpg") << "photo.jpg" << false << true;
    QTest::newRow("PHOTO.JPG") << "PHOTO.JPG" << false << true;
    QTest::newRow("anim.gif") << "anim.gif" << false << true;
    QTest::newRow("icon.ico") << "icon.ico" << false << true;
    QTest::newRow("pic.webp") << "pic.webp" << false << true;
    QTest::newRow("scan.tiff") << "scan.tiff" << false << true;
    QTest::newRow("notes.txt") << "notes.txt" << false << false;
    QTest::newRow("main.py") << "main.py" << false << false;
    QTest::newRow("archive.tar.gz") << "archive.tar.gz" << false << false;
    // An unknown extension still has to yield a type, one that conforms to kData.
    QTest::newRow("unknown extension") << "data.qqzzy" << false << false;
    QTest::newRow("dot file") << ".gitignore" << false << false;
    // Only the ending counts, so "png" in front of the dot does not make an image.
    QTest::newRow("png.txt") << "png.txt" << false << false;
}

void TestDataHelpers::uniformTypes()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, image);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name decides, not the item: a plain file without a dot is still the folder type.
    const QString path = dir.path() + u'/' + name;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content contradicts names such as photo.png on purpose: the expected results can only
    // come from the name.
    file.write("not really an image");
    file.close();
    const QUrl url = QUrl::fromLocalFile(path);

    const auto type = uniformType(url);
    QVERIFY(type);
    QCOMPARE(type->isFolder(), folder);
    // The folder type and the data type exclude each other in every row.
    QCOMPARE(type->conformsTo(CorvelUniformType::kData), !folder);
    QCOMPARE(isImageFile(url), image);
    // The SVG rows have image set to false, so these checks say nothing about what isImage()
    // returns for them.
    if (image) {
        QVERIFY(type->isImage());
        QVERIFY(!type->isSVG());
    }
}

CORVEL_TEST_CLASS(TestDataHelpers)
#include "tst_data_helpers.moc"
