// The romanisation behind the automatic station id of AddStationDialog.

#include <unordered_map>

#include <QRegularExpression>

#include "dialogs/line_station_dialogs.h"

namespace {

// The table is built on the first call and kept for the rest of the program, and initialising a
// local static is thread-safe. Keys are one or two characters long, which is why the lookups try
// two characters and then one. The mapping cannot be reversed: じ and ぢ both give "ji".
const std::unordered_map<QString, QString>& kana_table() {
    static const std::unordered_map<QString, QString> table = [] {
        const char* pairs[][2] = {
            {"あ", "a"},   {"い", "i"},    {"う", "u"},    {"え", "e"},   {"お", "o"},
            {"か", "ka"},  {"き", "ki"},   {"く", "ku"},   {"け", "ke"},  {"こ", "ko"},
            {"さ", "sa"},  {"し", "shi"},  {"す", "su"},   {"せ", "se"},  {"そ", "so"},
            {"た", "ta"},  {"ち", "chi"},  {"つ", "tsu"},  {"て", "te"},  {"と", "to"},
            {"な", "na"},  {"に", "ni"},   {"ぬ", "nu"},   {"ね", "ne"},  {"の", "no"},
            {"は", "ha"},  {"ひ", "hi"},   {"ふ", "fu"},   {"へ", "he"},  {"ほ", "ho"},
            {"ま", "ma"},  {"み", "mi"},   {"む", "mu"},   {"め", "me"},  {"も", "mo"},
            {"や", "ya"},  {"ゆ", "yu"},   {"よ", "yo"},
            {"ら", "ra"},  {"り", "ri"},   {"る", "ru"},   {"れ", "re"},  {"ろ", "ro"},
            {"わ", "wa"},  {"ゐ", "i"},    {"ゑ", "e"},    {"を", "o"},
            {"が", "ga"},  {"ぎ", "gi"},   {"ぐ", "gu"},   {"げ", "ge"},  {"ご", "go"},
            {"ざ", "za"},  {"じ", "ji"},   {"ず", "zu"},   {"ぜ", "ze"},  {"ぞ", "zo"},
            {"だ", "da"},  {"ぢ", "ji"},   {"づ", "zu"},   {"で", "de"},  {"ど", "do"},
            {"ば", "ba"},  {"び", "bi"},   {"ぶ", "bu"},   {"べ", "be"},  {"ぼ", "bo"},
            {"ぱ", "pa"},  {"ぴ", "pi"},   {"ぷ", "pu"},   {"ぺ", "pe"},  {"ぽ", "po"},
            {"ん", "n"},   {"ゔ", "vu"},
            {"きゃ", "kya"}, {"きゅ", "kyu"}, {"きょ", "kyo"},
            {"しゃ", "sha"}, {"しゅ", "shu"}, {"しょ", "sho"},
            {"ちゃ", "cha"}, {"ちゅ", "chu"}, {"ちょ", "cho"},
            {"にゃ", "nya"}, {"にゅ", "nyu"}, {"にょ", "nyo"},
            {"ひゃ", "hya"}, {"ひゅ", "hyu"}, {"ひょ", "hyo"},
            {"みゃ", "mya"}, {"みゅ", "myu"}, {"みょ", "myo"},
            {"りゃ", "rya"}, {"りゅ", "ryu"}, {"りょ", "ryo"},
            {"ぎゃ", "gya"}, {"ぎゅ", "gyu"}, {"ぎょ", "gyo"},
            {"じゃ", "ja"},  {"じゅ", "ju"},  {"じょ", "jo"},
            {"びゃ", "bya"}, {"びゅ", "byu"}, {"びょ", "byo"},
            {"ぴゃ", "pya"}, {"ぴゅ", "pyu"}, {"ぴょ", "pyo"},
            {"うぃ", "wi"},  {"うぇ", "we"},  {"うぉ", "wo"},
            {"ふぁ", "fa"},  {"ふぃ", "fi"},  {"ふぇ", "fe"},  {"ふぉ", "fo"},
        };
        std::unordered_map<QString, QString> map;
        for (const auto& pair : pairs)
            map.emplace(QString::fromUtf8(pair[0]), QString::fromLatin1(pair[1]));
        return map;
    }();
    return table;
}

// The pointer refers into the static table and so stays valid. Null means the text is not a key.
const QString* romanisation_of(const QString& key) {
    const auto it = kana_table().find(key);
    return it == kana_table().end() ? nullptr : &it->second;
}

} // namespace

// Walks the text from left to right, trying a pair before a single kana, and then simplifies the
// Latin result. "おおさか" gives "oosaka" and then "osaka", and "しんばし" gives "shinbashi" and then
// "shimbashi".
QString AddStationDialog::_hiragana_to_hepburn(const QString& text) {
    static const QChar small_tsu(0x3063);  // っ
    QString out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // っ repeats the first letter of the syllable after it: "きって" becomes "ki", "t", "te". The
        // syllable is only looked at here and is converted by the next rounds, so the index moves
        // by one. At the end of the text, or before an unknown character, っ adds nothing.
        if (text[i] == small_tsu) {
            const QString* next = nullptr;
            if (i + 2 < n)
                next = romanisation_of(text.mid(i + 1, 2));
            if (!next && i + 1 < n)
                next = romanisation_of(text.mid(i + 1, 1));
            if (next)
                out += next->front();
            ++i;
            continue;
        }
        // The pair has to come first. Read singly, "きょ" would give "ki" and lose the ょ, which has
        // no entry of its own.
        if (i + 1 < n) {
            if (const QString* pair = romanisation_of(text.mid(i, 2))) {
                out += *pair;
                i += 2;
                continue;
            }
        }
        // A character without an entry, such as ー, a digit or a katakana letter, adds nothing and
        // is stepped over.
        if (const QString* single = romanisation_of(text.mid(i, 1)))
            out += *single;
        ++i;
    }
    // Long vowels are written without marks, and ん before b, m and p as m.
    // Each rewrite runs once over the whole text, in this order.
    static const QRegularExpression repeated_vowel(QStringLiteral("([aeiou])\\1+"));
    // The lookahead tests the next letter without consuming it, so only the n is replaced.
    static const QRegularExpression n_before_labial(QStringLiteral("n(?=[bmp])"));
    // Repeated vowels go first so that "ou" is found afterwards: "こうう" gives "kouu", then "kou",
    // then "ko". With the two swapped it would stop at "kou".
    out.replace(repeated_vowel, QStringLiteral("\\1"));
    out.replace(QStringLiteral("ou"), QStringLiteral("o"));
    out.replace(n_before_labial, QStringLiteral("m"));
    return out;
}
