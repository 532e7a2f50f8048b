/*
 * Generates varied Chinese text from weighted random draws. The constructor builds a vocabulary
 * out of single characters; topicOf() picks a subset of it for one article, and paragraph() mixes
 * that subset with words from the whole vocabulary. Both weight tables come from zipf() and are
 * sampled by draw(). The vocabulary is the same in each run, while topics and paragraphs depend on
 * the generator the caller passes in.
 */
#include "bench/chinese_prose.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Common characters, the most frequent first.
const QString kCharacters = u"的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可"
                            u"也你对生能而子那得于着下自之年过发后作里用道行所然家种事成方"
                            u"多经么去法学如都同现当没动面起看定天分还进好小部其些主样理心"
                            u"她本前开但因只从想实日军者意无力它与长把机十民第公此已工使情"
                            u"明性知全三又关点正业外将两高间由问很最重并物手应战向头文体政"
                            u"美相见被利什二等产或新己制身果加西斯月话合回特代内信表化老给"
                            u"世位次度门任常先海通教儿原东声提立及比员解水名真论处走义各入"
                            u"几口认条平系气题活尔更别打女变四神总何电数安少报才结反受目太"
                            u"量再感建务做接必场件计管期市直德资命山金指克许统区保至队形社"
                            u"便空决治展马科司五基眼书非则听白却界达光放强即像难且权思王象"
                            u"完设式色路记南品住告类求据程北边死张该交规万取拉格望觉术领共"
                            u"确传师观清今切院让识候带导争运笑飞风步改收根干造言联持组每济"
                            u"车亲极林服快办议往元英士证近失转夫令准布始怎呢存未远叫台单影"
                            u"具罗字爱击流备兵连调深商算质团集百需价花党华城石级整府离况亚"
                            u"请技际约示复病息究线似官火断精满支视消越器容照须九增研写称企"
                            u"八功吗包片史委乎查轻易早曾除农找装广显吧阿李标谈吃图念六引历"
                            u"首医局突专费号尽另周较注语仅考落青随选列武红响虽推势参希古众"
                            u"构房半节土投某案黑维革划敌致陈律足态护七兴派孩验责营星够章音"
                            u"跟志底站严巴例防族供效续施留讲型料终答紧黄绝奇察母京段依批群"
                            u"项故按河米围江织害斗双境客纪采举杀攻父苏密低朝友诉止细愿千值"
                            u"仍男钱破网热助倒育属坐帝限船脸职速刻乐否刚威毛状率甚独球般普"
                            u"怕弹校苦创假久错承印晚兰试股拿脑预谁益阳若哪微尼继送急血惊伤"
                            u"素药适波夜省初喜卫源食险待述陆习置居劳财环排福纳欢雷警获模充"
                            u"负云停木游龙树疑层冷洲冲射略范竟句室异激汉村哈策演简卡罪判担"
                            u"州静退既衣您宗积余痛检差富灵协角占配征修皮挥胜降阶审沉坚善妈"
                            u"刘读啊超免压银买皇养伊怀执副乱抗犯追帮宣佛岁航优怪香著田铁控"
                            u"税左右份穿艺背阵草脚概恶块顿敢守酒岛托央户烈洋哥索胡款靠评版"
                            u"宝座释景顾弟登货互付伯慢欧换闻危忙核暗姐介坏讨丽良序升监临亮"
                            u"露永呼味野架域沙掉括舰鱼杂误湾吉减编楚肯测败屋跑梦散温困剑渐"
                            u"封救贵枪缺楼县尚毫移娘朋画班智亦耳恩短掌恐遗固席松秘谢鲁遇康"
                            u"虑幸均销钟诗藏赶剧票损忽巨炮旧端探湖录叶春乡附吸予礼港雨呀板"
                            u"庭妇归睛饭额含顺输摇招婚脱补谓督毒油疗旅泽材灭逐莫笔亡鲜词圣"
                            u"择寻厂睡博勒烟授诺伦岸奥唐卖俄炸载洛健堂旁宫喝借君禁阴园谋宋"
                            u"避抓荣姑孙逃牙束跳顶玉镇雪午练迫爷篇肉嘴馆遍凡础洞卷坦牛宁纸"
                            u"诸训私庄祖丝翻暴森塔默握戏隐熟骨访弱蒙歌店鬼软典欲萨伙遭盘爸"
                            u"扩盖弄雄稳忘亿刺拥徒姆杨齐赛趣曲刀床迎冰虚玩析窗醒妻透购替塞"
                            u"努休虎扬途侵刑绿兄迅套贸毕唯谷轮库迹尤竞街促延震弃甲伟麻川申"
                            u"缓潜闪售灯针哲络抵朱埃抱鼓植纯夏忍页杰筑折郑贝尊吴秀混臣雅振"
                            u"染盛怒舞圆搞狂措姓残秋培迷诚宽宇猛摆梅毁伸摩盟末乃悲拍丁赵侧"
                            u"犹旦纷陷洗卢宏挂扫遥愈宿尖糖凉聚鸟汽杯姻陪恋迟润熊泪麦奖尾偷"
                            u"横违碰吹狗摸欣敬悉秒暖厚惧轴旗烧壁枝剩荡尘纽滑携凭扔侯泉淡圈"
                            u"骑恢绪宜辩魂洪箱顽聊恨奔贴陶疆砖鉴柔诱浪泥耐摘阻劝纠捕驾牌浮"
                            u"胞漫牢奋菜缩溪竹杆拒挑饰泛繁浅薄炎庆厅丧宪汇抽鸡鼠疯辈扶辛肩"
                            u"涉勇涨垃裂醉戴翼赞颇碎坡舍翁赏逊膀绩粮柜伞蛋斜陵孤葬胶胁吐纹"
                            u"笼骗帐悬侦妙饮鞋井贫械吨氏凶谨偶逼孔剂沿贯撤瓦储朗堆汗恰挺貌"
                            u"仪瓶侍渠乘涂庙稍锋慧拔惜羊唱洁糊浓宾扑梯疾咱辑嫌援尝奶哭碍寒"
                            u"锁桌殊贡哀袋锦晓惠抢赖喊彼拖冒夺屏侨饱仇堡灰珠寄抛粗绕扎雕仔"
                            u"瓜擦晶栏贪铺亭跃塑蛇岩愤岭溃逢弯兼颗炉拳猜捐唤诞厌耗宴逸幼刊"
                            u"呈瑞醋堵脉悟遵幽陡腿扭棋阔徐仿溜涛渡轨慰晨拓谊柱啦佳妹腰尺懂"
                            u"匆疲侣孟嫁柴邮裁扣悄逝涌腐屁猪壮滚辞筹煤湿娜滩雾耕丑矿裤柏栽"
                            u"贷颜辉沟"_s;

constexpr int kVocabulary = 40'000;
constexpr int kTopicWords = 300;
constexpr double kTopicShare = 0.25;

// Cumulative weights of a Zipf law over `count` ranks; `offset` flattens its head.
std::vector<double> zipf(qsizetype count, double offset)
{
    std::vector<double> cumulative;
    cumulative.reserve(size_t(count));
    double total = 0;
    for (qsizetype rank = 0; rank < count; ++rank) {
        // With an offset of 5 the first ranks weigh 1/5, 1/6 and 1/7, so the first is only twice
        // as likely as the sixth, at 1/10. An offset of 0 would divide by zero at rank 0.
        total += 1.0 / (double(rank) + offset);
        cumulative.push_back(total);
    }
    return cumulative;
}

// Picks an index with a probability proportional to its weight. For cumulative weights 0.2 and
// 0.367, a point at 0.25 lies past the first and gives index 1. The list must not be empty, as
// back() is read.
qsizetype draw(QRandomGenerator& random, const std::vector<double>& cumulative)
{
    const double at = random.generateDouble() * cumulative.back();
    // If rounding brought the point up to the total, upper_bound would return the end; the minimum
    // keeps the index on the last entry.
    return std::min(
        qsizetype(std::upper_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin()),
        qsizetype(cumulative.size()) - 1);
}

} // namespace

// Both the weights and the vocabulary have kVocabulary entries, and a word's position is its rank:
// the earlier it is generated, the more often it is drawn.
ChineseProse::ChineseProse()
    : wordWeights_(zipf(kVocabulary, 5))
{
    // The fixed seed gives the same vocabulary on each run, which keeps figures comparable.
    QRandomGenerator random(20261217);
    const std::vector<double> characterWeights = zipf(kCharacters.size(), 8);
    vocabulary_.reserve(kVocabulary);
    for (int i = 0; i < kVocabulary; ++i) {
        // Mostly two characters, as Chinese words are.
        const quint32 roll = random.bounded(100u);
        // Out of 100 rolls, 15 give one character, 65 two, 13 three and 7 four, or 2.12 on
        // average. Duplicates are kept, so a short word can hold several ranks.
        const int length = roll < 15 ? 1 : roll < 80 ? 2 : roll < 93 ? 3 : 4;
        QString word;
        for (int c = 0; c < length; ++c)
            word += kCharacters[draw(random, characterWeights)];
        vocabulary_.append(word);
    }
}

QStringList ChineseProse::topicOf(QRandomGenerator& random) const
{
    QStringList topic;
    // Skips the 200 most heavily weighted words, which turn up in any text and would not mark a
    // topic. Indexes run from 200 to 39,999, and a word may be picked twice.
    for (int i = 0; i < kTopicWords; ++i)
        topic.append(vocabulary_[200 + qsizetype(random.bounded(quint32(kVocabulary - 200)))]);
    return topic;
}

// `topic` must hold at least one word, because an index into it is drawn.
QString ChineseProse::paragraph(QRandomGenerator& random, const QStringList& topic, int characters) const
{
    // Repeated marks are weights: of ten entries, three are commas and two are full stops.
    static const QString marks = u"，，，。。、；：？！"_s;
    QString text;
    // The length is checked only between clauses, so the text ends with a mark and can run over by
    // up to 32 characters: eight words of four characters and a mark, added when one was lacking.
    // A length of zero gives an empty text.
    while (text.size() < characters) {
        // Two to eight words make a clause.
        const int words = 2 + int(random.bounded(7u));
        for (int w = 0; w < words; ++w) {
            text += random.generateDouble() < kTopicShare ? topic[random.bounded(quint32(topic.size()))]
                                                          : vocabulary_[draw(random, wordWeights_)];
        }
        text += marks[random.bounded(quint32(marks.size()))];
    }
    return text;
}
