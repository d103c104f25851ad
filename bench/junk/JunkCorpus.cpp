/*
 * Generates a reproducible made-up mailbox: every choice, from category and sender to word lengths
 * and slot values, is drawn from one seeded mt19937, so the same seed yields the same messages.
 * next() decides junk or good by junkShare, then good() or junk() picks a category out of 100,
 * builds subject and preview from sentence banks through sentence() and lines(), and next() adds a
 * possibly flipped user label, a date and a unique key. take() calls next() repeatedly, and
 * rfc822() turns a finished message into header and body bytes. Because all draws share the
 * generator, adding, removing or reordering any draw changes every later message for the same
 * seed.
 */
#include "JunkCorpus.h"

#include <QStringList>

namespace {

// A display name and address as plain C strings; good mail's From is built as "name <address>",
// and the part of a wanted sender's address after '@' fills the %s slot.
struct Person {
    const char *name;
    const char *address;
};

// The user's own correspondents.
const Person kFriends[] = {
    {"Anna Berg", "anna.berg@posteo.example"},    {"Tom Hale", "tomhale@mailbox.example"},
    {"Mum", "ingrid.h@family-net.example"},       {"Dad", "peter.h@family-net.example"},
    {"Lena Vogel", "lena.vogel@mailbox.example"}, {"Raj Patel", "raj.p@posteo.example"},
    {"Chris O'Neil", "chris@oneil-home.example"}, {"Marta Ruiz", "marta.ruiz@mailbox.example"},
    {"Yuki Tanaka", "yuki.t@posteo.example"},     {"Sam", "sam1987@mailbox.example"},
    {"Grandpa Joe", "joe.h@family-net.example"},  {"Nina Kraus", "nkraus@mailbox.example"},
};
// Together with kFriends, the senders of "work" and "junky good" mail.
const Person kColleagues[] = {
    {"Helen Marsh", "h.marsh@acme-corp.example"},
    {"Victor Lind", "v.lind@acme-corp.example"},
    {"IT Service Desk", "servicedesk@acme-corp.example"},
    {"Payroll", "payroll@acme-corp.example"},
    {"Omar Farouk", "o.farouk@acme-corp.example"},
    {"Julia Stein", "julia.stein@partner-firm.example"},
    {"Accounts", "accounts@supplier-gmbh.example"},
};
// Newsletters and notices the user wants (and reads in the mail client).
const Person kWanted[] = {
    {"Cooking Weekly", "digest@cooking-weekly.example"},
    {"The Bookshop", "newsletter@bookshop.example"},
    {"Outdoor Store", "deals@outdoor-store.example"},
    {"City Theatre", "info@citytheatre.example"},
    {"CodeHost", "noreply@codehost.example"},
    {"MyBank", "alerts@mybank.example"},
    {"ParcelPost", "tracking@parcelpost.example"},
    {"Linux Weekly", "lwn@linuxweekly.example"},
};

// Words that sentence() appends after a filled line to vary its length; subject banks are used
// with zero filler words.
const QStringList kFiller = {
    "the",  "and",  "to",     "of",     "a",     "in",   "is",   "it",   "you",   "that",
    "for",  "on",   "with",   "as",     "this",  "be",   "at",   "we",   "our",   "your",
    "all",  "will", "can",    "more",   "about", "new",  "time", "just", "now",   "get",
    "some", "also", "very",   "here",   "there", "what", "when", "week", "today", "next",
    "good", "day",  "please", "thanks", "only",  "one",  "two",
};

// Bank lines may hold the slots %n, %d, %m, %j, %l and %s that fillSlots replaces; a line without
// slots passes through unchanged.
const QStringList kPersonal = {
    "Are you free for lunch on %d?",
    "The photos from the weekend are in the shared album.",
    "Thanks for dinner, it was lovely.",
    "Can you pick up the kids at five?",
    "Happy birthday! Hope you have a great day.",
    "I finished the book you lent me.",
    "Shall we go hiking on Sunday if the weather holds?",
    "The train was late again.",
    "Here is the recipe I promised.",
    "Call me when you get home.",
    "Grandma asked whether you are coming for the holidays.",
    "I found a cheap flight for the trip, what do you think?",
    "The garden looks wonderful this year.",
    "Did you see the match yesterday?",
};
// Subject banks go through sentence(bank, 0), so their slots are filled but no filler words are
// added.
const QStringList kPersonalSubjects = {
    "Lunch?",    "Re: weekend photos", "Dinner on %d",     "Hiking trip",       "Re: Re: holidays",
    "Birthday",  "Quick question",     "Recipe",           "Re: train tickets", "Garden",
    "Book club", "Re: the kids",       "Plans for Sunday",
};
const QStringList kWork = {
    "Please find the minutes of the meeting below.",
    "The quarterly report is due on %d.",
    "Could you review the draft before Thursday?",
    "The server maintenance starts at 18:00.",
    "Your payslip for this month is available in the portal.",
    "Attached is invoice %n for the consulting work in March.",
    "Can we move our call to %d?",
    "The customer accepted the proposal.",
    "Reminder: timesheets must be submitted by Friday.",
    "Thanks for the quick fix yesterday.",
    "The new laptop is ready for pickup at the service desk.",
};
const QStringList kWorkSubjects = {
    "Meeting minutes",    "Quarterly report",
    "Re: draft proposal", "Server maintenance tonight",
    "Your payslip",       "Invoice %n",
    "Re: call on %d",     "Timesheets",
    "Project status",     "Re: customer feedback",
    "Laptop ready",
};
// Wanted newsletters use the words of advertising.
const QStringList kNewsletter = {
    "This week: ten quick dinners for busy evenings.",
    "Free shipping on orders over $50 this weekend only.",
    "New arrivals in our autumn collection, up to 30% off.",
    "Click here to read the full issue online.",
    "Tickets for the spring season are now on sale.",
    "Your order %n has been dispatched.",
    "Your parcel will arrive on %d between 10:00 and 14:00.",
    "A new pull request was opened on your repository.",
    "Your monthly statement is ready to view.",
    "To unsubscribe from this newsletter, click the link at the bottom.",
    "Special offer for members: buy one, get one free.",
    "Read more at https://%s/issue",
    "A payment of $%m was made from your account.",
    "The kernel release brings new features.",
};
const QStringList kNewsletterSubjects = {
    "This week in cooking",       "Autumn sale: up to 30% off",
    "New season tickets on sale", "Your order %n has shipped",
    "Parcel arriving %d",         "[repo] New pull request",
    "Your statement is ready",    "Weekly edition",
    "Members' special offer",     "Free shipping weekend",
};
// Good mail from friends and colleagues that sounds like junk.
const QStringList kJunkyGood = {
    "You won't believe it, I won the office lottery! Drinks are on me.",
    "Free tickets for the concert, do you want them?",
    "Click the link for the cheap flights I found: https://travel.example/deal",
    "Urgent: please send me the bank details for the rent before Friday.",
    "Congratulations on the new job! You are the winner of our bet.",
    "The pharmacy says your prescription is ready to collect.",
};
const QStringList kJunkyGoodSubjects = {
    "You won't believe this!", "FREE tickets",  "URGENT: rent",
    "Congratulations!!",       "Cheap flights", "Prescription ready",
};

// In the junk banks %j becomes a made-up junk host and %l one of kLookAlike.
const QStringList kPrize = {
    "Congratulations! You have been selected as the winner of $%m.",
    "Your email address won our international lottery draw.",
    "To claim your prize, reply with your full name and bank details.",
    "This offer expires in 24 hours, act now!",
    "Claim your reward at http://%j/claim",
    "You are our lucky visitor today, spin the wheel and win an iPhone.",
};
const QStringList kPrizeSubjects = {
    "Congratulations, you WON!", "Claim your $%m prize now",       "Winner notification %n",
    "You have been selected",    "FINAL NOTICE: unclaimed reward", "Your iPhone is waiting",
};
const QStringList kPills = {
    "Cheap meds without prescription, discreet shipping worldwide.",
    "V1agra and C1alis at 80% discount, order today.",
    "Lose 10 kg in 2 weeks with this one trick.",
    "Our pharmacy ships overnight, no doctor needed.",
    "Buy now: http://%j/shop",
    "Doctors hate this simple natural remedy.",
};
const QStringList kPillsSubjects = {
    "Cheap meds online",      "Ph@rmacy special 80% off", "Lose weight fast",
    "No prescription needed", "Your discreet order",      "Doctors hate this",
};
const QStringList kMoney = {
    "Bitcoin investors doubled their money in a week, guaranteed returns.",
    "Work from home and earn $%m per day, no experience needed.",
    "I am a barrister representing the estate of a late client with your surname.",
    "Transfer of $%m million requires your urgent assistance.",
    "Join now at https://%j/invest",
    "Exclusive crypto trading signals, 100% risk free profit.",
};
const QStringList kMoneySubjects = {
    "Guaranteed returns on Bitcoin", "Earn $%m a day from home", "Urgent business proposal",
    "Confidential transfer",         "Risk free profit",         "Your crypto account",
};
const QStringList kDating = {
    "Lonely singles in your area want to meet you tonight.",
    "Hi dear, I saw your profile and want to know you.",
    "Click to see my private photos: http://%j/me",
    "I am new in town and looking for someone nice.",
};
const QStringList kDatingSubjects = {
    "Hi dear", "Someone wants to meet you", "New message from Anna", "Are you single?", "My photos",
};
const QStringList kPhishing = {
    "Your account has been suspended due to unusual activity.",
    "Verify your identity within 24 hours or your account will be closed.",
    "Log in here to restore access: https://%l/login",
    "We could not process your last payment.",
    "Your mailbox is full, confirm your password to receive new messages.",
    "A parcel could not be delivered, pay the customs fee of $%m.",
};
const QStringList kPhishingSubjects = {
    "Account suspended",
    "Action required: verify your account",
    "Unusual sign-in activity",
    "Payment failed",
    "Mailbox full",
    "Parcel on hold: customs fee",
};
const QStringList kFakeInvoice = {
    "Please find attached invoice %n for immediate payment.",
    "Your invoice is overdue, open the attachment.",
    "Payment of $%m due today, see the attached document.",
    "Kindly confirm receipt of the attached invoice.",
};
const QStringList kFakeInvoiceSubjects = {"Invoice %n", "Overdue invoice", "Payment due today",
                                          "RE: invoice %n"};
// Shops the user never asked to hear from: the words of wanted newsletters.
const QStringList kShop = {
    "Huge sale: up to 70% off everything this weekend only.",
    "Free shipping on all orders, click here.",
    "New arrivals you will love, shop now at https://%j/new",
    "Members get an extra 20% off, today only.",
    "To unsubscribe, click the link at the bottom.",
    "Limited stock, order now.",
};
const QStringList kShopSubjects = {
    "Huge sale: 70% off",        "Free shipping today", "New arrivals for you",
    "Extra 20% off, today only", "Last chance!",        "Limited stock",
};
// The Chinese and Japanese banks are picked directly, not through sentence(), so nothing in them
// is substituted and no filler is added; their non-ASCII subjects and names are the ones
// encodedWord has to encode.
const QStringList kChinese = {
    "代开各地发票，增值税发票，价格优惠，欢迎来电咨询。",
    "免费领取优惠券，点击链接立即注册。",
    "本公司长期提供正规发票，诚信经营，保证真票。",
    "网络兼职，日赚三百元，详情请加微信。",
};
const QStringList kChineseSubjects = {"代开发票", "免费领取", "诚信代开各类发票", "兼职日结"};
const QStringList kJapanese = {
    "今すぐ登録して無料でポイントをゲット！",
    "期間限定のセール開催中、最大80%オフ。",
    "あなたに当選のお知らせがあります。",
};
const QStringList kJapaneseSubjects = {"【当選】おめでとうございます", "期間限定セール",
                                       "無料ポイント"};

// Default display names for junk senders; the dating, phishing, fake invoice, shop, Chinese and
// Japanese categories override the name.
const char *const kJunkNames[] = {"Prize Department",
                                  "Pharmacy Online",
                                  "Account Security",
                                  "Bitcoin Profits",
                                  "Anna",
                                  "Customer Service",
                                  "Billing",
                                  "Best Deals",
                                  "Support Team",
                                  "Mr. James Brown"};
// Final label of made-up junk hosts, used for %j slots and for junk() sender domains.
const char *const kJunkTlds[] = {"top", "xyz", "biz", "info", "click", "ru", "cn", "example"};
// Domains of phishing senders and of %l slots.
const char *const kLookAlike[] = {"paypa1-secure.example", "mybank-verify.example",
                                  "rnybank.example",       "codehost-support.example",
                                  "parcelp0st.example",    "bookshop-billing.example",
                                  "acme-c0rp.example"};
// Values for the Priority header, set on about 15% of junk.
const char *const kPriorities[] = {"urgent", "1 (Highest)", "high"};

// Replaces every occurrence of each slot, in the order shown; a "$" before %m stays, so "A payment
// of $%m was made" with money "250" becomes "A payment of $250 was made".
QString fillSlots(QString text, const QString &number, const QString &day, const QString &money,
                  const QString &junkHost, const QString &lookAlike, const QString &host)
{
    text.replace(QLatin1String("%n"), number);
    text.replace(QLatin1String("%d"), day);
    text.replace(QLatin1String("%m"), money);
    text.replace(QLatin1String("%j"), junkHost);
    text.replace(QLatin1String("%l"), lookAlike);
    text.replace(QLatin1String("%s"), host);
    return text;
}

// If any character is outside ASCII, the whole text becomes one UTF-8 base64 encoded word as in
// RFC 2047; pure ASCII text is returned as its bytes, so "Lunch?" stays "Lunch?".
QByteArray encodedWord(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
    }
    return text.toUtf8();
}

} // namespace

// The seed alone fixes the sequence of every later draw.
JunkCorpus::JunkCorpus(quint32 seed) : m_random(seed)
{
}

QString JunkCorpus::randomWord(int minLength, int maxLength)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    // The length range is inclusive at both ends: randomWord(5, 10) draws below(6), 0 to 5, giving
    // 5 to 10 letters, and consumes one draw per letter plus one for the length.
    const int length = minLength + int(below(quint32(maxLength - minLength + 1)));
    QString word;
    for (int i = 0; i < length; ++i)
        word += QLatin1Char(letters[below(26)]);
    return word;
}

QString JunkCorpus::date()
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Weekday and day number are drawn independently, hour and minute are zero-padded to two
    // digits and seconds are always 00; hour 7 and minute 5 give "07:05:00".
    return QStringLiteral("%1, %2 May 2024 %3:%4:00 +0000")
        .arg(QLatin1String(pick(days)))
        .arg(1 + below(28))
        .arg(below(24), 2, 10, QLatin1Char('0'))
        .arg(below(60), 2, 10, QLatin1Char('0'));
}

qint64 JunkCorpus::sizeAround(qint64 octets)
{
    // Result lies in [octets/2, octets/2 + octets - 1]; sizeAround(4000) gives 2000 to 5999.
    return octets / 2 + qint64(below(quint32(octets)));
}

QString JunkCorpus::sentence(const QStringList &bank, int fillerWords)
{
    static const char *const days[] = {"Monday", "Tuesday", "Friday", "the 12th", "next week"};
    // All six slot values are drawn on every call, whether or not the picked line uses them: a
    // number from 1000 to 90999, a day word, money from 10 to 5009, a junk host of 5 to 10 letters
    // plus a TLD, a look-alike domain, and a wanted sender's domain such as the part after '@' of
    // its address.
    QString text = fillSlots(pick(bank), QString::number(1000 + below(90000)),
                             QLatin1String(pick(days)), QString::number(10 + below(5000)),
                             randomWord(5, 10) + QLatin1Char('.') + QLatin1String(pick(kJunkTlds)),
                             QLatin1String(pick(kLookAlike)),
                             QString::fromLatin1(pick(kWanted).address).section('@', 1));
    // Filler is added after slots are filled, so filler words are never substituted.
    for (int i = 0; i < fillerWords; ++i)
        text += QLatin1Char(' ') + pick(kFiller);
    return text;
}

QString JunkCorpus::lines(const QStringList &bank, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(sentence(bank, int(below(6))));
    return out.join(QLatin1Char('\n'));
}

CorpusMessage JunkCorpus::good()
{
    CorpusMessage c;
    JunkMessage &m = c.message;
    // Categories by the draw out of 100: below 35 personal (35%), 35 to 59 work (25%), 60 to 91
    // newsletter (32%), 92 to 99 junky good (8%).
    const quint32 kind = below(100);
    // Every branch below sets who, so it is always valid at the From line.
    const Person *who;
    if (kind < 35) {
        c.kind = "personal";
        who = &pick(kFriends);
        m.subject = sentence(kPersonalSubjects, 0);
        m.preview = lines(kPersonal, 1 + int(below(4)));
        m.octets = sizeAround(4000);
        m.htmlOnly = chance(0.05);
    } else if (kind < 60) {
        c.kind = "work";
        who = &pick(kColleagues);
        m.subject = sentence(kWorkSubjects, 0);
        m.preview = lines(kWork, 1 + int(below(4)));
        m.octets = sizeAround(8000);
        m.attachmentInFirstLines = chance(0.15);
        if (chance(0.03))
            m.priority = QStringLiteral("urgent");
    } else if (kind < 92) {
        c.kind = "newsletter";
        who = &pick(kWanted);
        m.subject = sentence(kNewsletterSubjects, 0);
        m.preview = lines(kNewsletter, 2 + int(below(4)));
        m.octets = sizeAround(40000);
        m.htmlOnly = chance(0.7);
    } else {
        c.kind = "junky good";
        // Only the chosen side of the ternary is evaluated, so a junky good message from a friend
        // (60%) draws from kFriends alone.
        who = chance(0.6) ? &pick(kFriends) : &pick(kColleagues);
        m.subject = sentence(kJunkyGoodSubjects, 0);
        // One junk-sounding line followed by 0 to 2 personal lines; when below(3) is 0 the preview
        // ends in a newline before an empty string.
        m.preview = lines(kJunkyGood, 1) + QLatin1Char('\n') + lines(kPersonal, int(below(3)));
        m.octets = sizeAround(5000);
    }
    // The name is read as UTF-8 and the address as Latin-1.
    m.from =
        QStringLiteral("%1 <%2>").arg(QString::fromUtf8(who->name), QLatin1String(who->address));
    // For 1% of good mail the preview is cleared after it was generated, so the draws spent on it
    // still advance the generator.
    m.noTextInFirstLines = chance(0.01);
    if (m.noTextInFirstLines)
        m.preview.clear();
    return c;
}

CorpusMessage JunkCorpus::junk()
{
    CorpusMessage c;
    c.junk = true;
    JunkMessage &m = c.message;
    // Name, domain and local part are drawn before the category for every junk message, even when
    // the category then replaces them, so the draw count does not depend on the category.
    QString name = QLatin1String(pick(kJunkNames));
    QString domain = randomWord(5, 12) + QLatin1Char('.') + QLatin1String(pick(kJunkTlds));
    // Local part of 3 to 8 letters, half the time followed by a number from 0 to 999.
    QString local = randomWord(3, 8) + (chance(0.5) ? QString::number(below(1000)) : QString());
    m.octets = sizeAround(6000);
    m.htmlOnly = chance(0.5);
    // Shares out of 100: prize 14, pills 12, money 12, dating 8, phishing 16, fake invoice 10,
    // shop 16, Chinese 7, Japanese 5.
    const quint32 kind = below(100);
    if (kind < 14) {
        c.kind = "prize";
        m.subject = sentence(kPrizeSubjects, 0);
        m.preview = lines(kPrize, 2 + int(below(3)));
    } else if (kind < 26) {
        c.kind = "pills";
        m.subject = sentence(kPillsSubjects, 0);
        m.preview = lines(kPills, 2 + int(below(3)));
    } else if (kind < 38) {
        c.kind = "money";
        m.subject = sentence(kMoneySubjects, 0);
        m.preview = lines(kMoney, 2 + int(below(3)));
    } else if (kind < 46) {
        c.kind = "dating";
        m.subject = sentence(kDatingSubjects, 0);
        m.preview = lines(kDating, 1 + int(below(3)));
        name = QStringLiteral("Anna");
    } else if (kind < 62) {
        // From a look-alike of a sender the user trusts, with its name.
        c.kind = "phishing";
        // The phishing sender copies a wanted sender's display name and local part, so its address
        // differs from the real one only in the look-alike domain.
        const Person &imitated = pick(kWanted);
        name = QString::fromUtf8(imitated.name);
        domain = QLatin1String(pick(kLookAlike));
        local = QString::fromLatin1(imitated.address).section('@', 0, 0);
        m.subject = sentence(kPhishingSubjects, 0);
        m.preview = lines(kPhishing, 2 + int(below(3)));
    } else if (kind < 72) {
        c.kind = "fake invoice";
        m.subject = sentence(kFakeInvoiceSubjects, 0);
        m.preview = lines(kFakeInvoice, 1 + int(below(2)));
        m.attachmentInFirstLines = chance(0.7);
        name = QStringLiteral("Accounts");
    } else if (kind < 88) {
        c.kind = "shop";
        // Shop senders get their own domain of 4 to 8 letters, "-deals." and a junk TLD, replacing
        // the default drawn above.
        domain = randomWord(4, 8) + QStringLiteral("-deals.") + QLatin1String(pick(kJunkTlds));
        name = QStringLiteral("Best Deals");
        m.subject = sentence(kShopSubjects, 0);
        m.preview = lines(kShop, 2 + int(below(3)));
        m.octets = sizeAround(30000);
        m.htmlOnly = chance(0.8);
    } else if (kind < 95) {
        c.kind = "chinese";
        // Two picks from the same bank can repeat the same line.
        m.subject = pick(kChineseSubjects);
        m.preview = pick(kChinese) + QLatin1Char('\n') + pick(kChinese);
        name = QStringLiteral("客服");
    } else {
        c.kind = "japanese";
        m.subject = pick(kJapaneseSubjects);
        m.preview = pick(kJapanese) + QLatin1Char('\n') + pick(kJapanese);
        name = QStringLiteral("運営事務局");
    }
    // 85% get "Name <local@domain>", the rest a bare "local@domain" without angle brackets, which
    // rfc822 copies unchanged.
    m.from = chance(0.85) ? QStringLiteral("%1 <%2@%3>").arg(name, local, domain)
                          : QStringLiteral("%1@%2").arg(local, domain);
    if (chance(0.15))
        m.priority = QLatin1String(pick(kPriorities));
    // Junk without a message id gets no Message-ID header from rfc822.
    m.hasMessageId = chance(0.85);
    m.noTextInFirstLines = chance(0.05);
    // For 5% of junk the text is removed; the message becomes html-only and its size is redrawn
    // around 40000, overriding whatever the category set.
    if (m.noTextInFirstLines) {
        m.preview.clear();
        m.htmlOnly = true;
        m.octets = sizeAround(40000);
    }
    return c;
}

CorpusMessage JunkCorpus::next(double junkShare, double noisyLabels)
{
    // chance(0.0) never picks junk; chance(1.0) picks junk for every draw below the generator's
    // maximum.
    CorpusMessage c = chance(junkShare) ? junk() : good();
    // The user's decision is flipped with probability noisyLabels; 0.0 always keeps the true
    // label.
    c.deletedAs = chance(noisyLabels) ? !c.junk : c.junk;
    // Date is drawn after the content, so it follows the content's draws in the sequence.
    c.message.date = date();
    // The serial makes keys unique within one corpus and the appended raw draw varies them between
    // seeds; the third message is "uid:3-" followed by a number. rfc822 builds the Message-ID from
    // this key.
    c.message.key =
        QStringLiteral("uid:%1").arg(++m_serial) + QChar(u'-') + QString::number(m_random());
    return c;
}

QList<CorpusMessage> JunkCorpus::take(int count, double noisyLabels, int balancedFirst)
{
    QList<CorpusMessage> out;
    for (int i = 0; i < count; ++i)
        out.append(i < balancedFirst ? next(i % 2 ? 1.0 : 0.0, 0.0) : next(0.45, noisyLabels));
    return out;
}

QByteArray CorpusMessage::rfc822() const
{
    const JunkMessage &m = message;
    QByteArray out;
    // With a display name (a '<' after position 0) the name is trimmed and encoded, and the
    // bracketed address is copied as is; a bare address, where lastIndexOf returns -1, is written
    // whole.
    const qsizetype open = m.from.lastIndexOf(QLatin1Char('<'));
    if (open > 0)
        out += "From: " + encodedWord(m.from.first(open).trimmed()) + " " +
               m.from.sliced(open).toUtf8() + "\n";
    else
        out += "From: " + m.from.toUtf8() + "\n";
    // The recipient is the same fixed address for every message.
    out += "To: user@home.example\n";
    out += "Subject: " + encodedWord(m.subject) + "\n";
    out += "Date: " + m.date.toUtf8() + "\n";
    if (m.hasMessageId)
        out += "Message-ID: <" + m.key.toUtf8() + "@mail.example>\n";
    // The Priority header appears only when a priority was set.
    if (!m.priority.isEmpty())
        out += "Priority: " + m.priority.toUtf8() + "\n";
    out += "MIME-Version: 1.0\n";
    QByteArray text = m.preview.toUtf8();
    const QByteArray type = m.htmlOnly ? "text/html" : "text/plain";
    // replace changes text in place, turning each newline into "<br>\n" inside a single paragraph
    // before it is wrapped in the page.
    if (m.htmlOnly)
        text = "<html><body><p>" + text.replace("\n", "<br>\n") + "</p></body></html>";
    // With an attachment the body is multipart/mixed on boundary b1: the text part, then a small
    // PDF part with a fixed base64 payload, then the closing "--b1--".
    if (m.attachmentInFirstLines) {
        out += "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\n";
        out += "Content-Type: " + type + "; charset=utf-8\n\n" + text + "\n--b1\n";
        out += "Content-Type: application/pdf; name=\"document.pdf\"\n"
               "Content-Disposition: attachment; filename=\"document.pdf\"\n"
               "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--b1--\n";
    } else {
        // Without an attachment the body is the single text part under its Content-Type.
        out += "Content-Type: " + type + "; charset=utf-8\n\n" + text + "\n";
    }
    return out;
}
