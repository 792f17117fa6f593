#include <QString>

#include <gtest/gtest.h>

#include "dialogs/line_station_dialogs.h"

namespace {

struct KanaCase {
    const char* kana;
    const char* id;
};

TEST(KanaRomanisation, GivesTheIdOfEveryRuleAndEdge) {
    const KanaCase cases[] = {
        // Readings of real stations.
        {"おおさか", "osaka"},
        {"とうきょう", "tokyo"},
        {"きょうと", "kyoto"},
        {"こうべ", "kobe"},
        {"しんばし", "shimbashi"},
        {"なんば", "namba"},
        {"しんじゅく", "shinjuku"},
        {"さっぽろ", "sapporo"},
        {"はっちょうぼり", "hacchobori"},
        {"しんおおさか", "shinosaka"},
        {"にいがた", "nigata"},
        {"らーめん", "ramen"},
        {"うめだ 1", "umeda"},
        // Single kana: the irregular ones and the w row.
        {"しちつふじぢづを", "shichitsufujijizuo"},
        {"ゐゑをゔ", "ieovu"},
        // Every two-kana family.
        {"きゃきゅきょ", "kyakyukyo"},
        {"しゃしゅしょ", "shashusho"},
        {"ちゃちゅちょ", "chachucho"},
        {"にゃにゅにょ", "nyanyunyo"},
        {"ひゃひゅひょ", "hyahyuhyo"},
        {"みゃみゅみょ", "myamyumyo"},
        {"りゃりゅりょ", "ryaryuryo"},
        {"ぎゃぎゅぎょ", "gyagyugyo"},
        {"じゃじゅじょ", "jajujo"},
        {"びゃびゅびょ", "byabyubyo"},
        {"ぴゃぴゅぴょ", "pyapyupyo"},
        {"うぃうぇうぉ", "wiwewo"},
        {"ふぁふぃふぇふぉ", "fafifefo"},
        // Small kana after a kana without a pair key: the small kana is dropped.
        {"ぢゃ", "ji"},
        {"てぃ", "te"},
        {"ゔぁ", "vu"},
        // っ: before a two-kana key, a single kana, at the end, before a
        // non-kana and before a small kana.
        {"はっきょ", "hakkyo"},
        {"いっしょ", "issho"},
        {"まっち", "macchi"},
        {"あっ", "a"},
        {"あっa", "a"},
        {"あっゃ", "a"},
        // Lone small kana, the long-vowel mark and katakana.
        {"ぁぃぅぇぉゃゅょゎ", ""},
        {"ー", ""},
        {"ヨコハマ", ""},
        {"", ""},
        // The rewrites, each once and in order, also across kana boundaries.
        {"ほうおう", "hoo"},
        {"しんまち", "shimmachi"},
        {"さんぷ", "sampu"},
        {"ああああ", "a"},
        {"おおう", "o"},
        {"えい", "ei"},
        {"いいえ", "ie"},
    };
    for (const KanaCase& c : cases) {
        SCOPED_TRACE(c.kana);
        EXPECT_EQ(AddStationDialog::_hiragana_to_hepburn(QString::fromUtf8(c.kana)).toStdString(), c.id);
    }
}

} // namespace
