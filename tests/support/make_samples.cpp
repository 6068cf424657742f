// Writes the sample data files clients.bin, orders.bin and goods.bin into the
// folder given as the first argument. The output is the same on every run.
#include "tests/support/data_file_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Decodes UTF-8 source literals; the samples hold nothing beyond the BMP's
// Cyrillic and ASCII, so anything malformed is a typo here.
std::vector<char32_t> codePoints(const std::string& utf8) {
    std::vector<char32_t> out;
    for (size_t k = 0; k < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[k]);
        // The lead byte gives the number of continuation bytes: 0xD0 >> 5 is 6, so one more
        // follows. A stray continuation byte matches no pattern and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || k + extra >= utf8.size()) {
            std::fprintf(stderr, "make_samples: bad UTF-8 in \"%s\"\n", utf8.c_str());
            std::exit(1);
        }
        // The mask drops the length marker from the lead byte. For D0 96 it leaves 0x10, and the
        // loop makes (0x10 << 6) | 0x16 = 0x416.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int n = 1; n <= extra; ++n) cp = (cp << 6) | (static_cast<unsigned char>(utf8[k + n]) & 0x3F);
        out.push_back(cp);
        k += extra + 1;
    }
    return out;
}

// Code page 1251 for the characters the samples use.
std::string cp1251(const std::string& utf8) {
    std::string out;
    for (char32_t cp : codePoints(utf8)) {
        // The 64 letters from U+0410 to U+044F lie in the same order in both tables, so U+0416
        // becomes 0xC0 + 6 = 0xC6. The two forms of Ё lie outside that run and need their own
        // branches.
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp >= 0x410 && cp <= 0x44F)
            out.push_back(static_cast<char>(0xC0 + (cp - 0x410)));
        else if (cp == 0x401)
            out.push_back(static_cast<char>(0xA8));
        else if (cp == 0x451)
            out.push_back(static_cast<char>(0xB8));
        else {
            std::fprintf(stderr, "make_samples: U+%04X has no cp1251 entry here (\"%s\")\n",
                         static_cast<unsigned>(cp), utf8.c_str());
            std::exit(1);
        }
    }
    return out;
}


// A generator made of plain 64-bit arithmetic, so a seed gives the same sequence with any standard
// library; the library's own distributions carry no such promise. Each call to next(), range(),
// chance() or pick() uses up exactly one draw, so adding or removing a call shifts all values
// drawn after it.
class Lcg {
public:
    explicit Lcg(uint64_t seed) : FState(seed) {}
    uint32_t next() {
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        // Takes the top 31 bits, as the low bits of such a generator repeat after short periods.
        return static_cast<uint32_t>(FState >> 33);
    }
    // Both ends are included, and lo must not exceed hi: range(0, 3) gives 0, 1, 2 or 3.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
    bool chance(int percent) { return range(1, 100) <= percent; }
    // The list must not be empty. The result refers into the list, so the list has to outlive it.
    template <typename T>
    const T& pick(const std::vector<T>& v) { return v[next() % v.size()]; }

private:
    uint64_t FState;
};

// TDateTime of a civil date (days since 1899-12-30).
double dateOf(int y, int m, int d) {
    // Counts years from March, so that a leap day falls at the end of the year and needs no
    // special case; January and February belong to the year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2015-01-01 the shifted year is 2014, with era 5, year 14 of the era and day 306 of the
    // year. That makes 730485 + 5419 - 719468 = 16436 days, and the result is 42005.
    const int fromEpoch = era * 146097 + doe - 719468;  // days since 1970-01-01
    return fromEpoch + 25569.0;
}

// A fraction of a day: 18:00:00 is 64800 / 86400 = 0.75.
double timeOf(int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; }

// Draws are kept in separate statements: the order in which operands of one
// expression are evaluated is unspecified, and the output must not depend on it.
double randomTime(Lcg& rnd, int fromHour, int toHour) {
    const int h = rnd.range(fromHour, toHour);
    const int m = rnd.range(0, 59);
    const int s = rnd.range(0, 59);
    return timeOf(h, m, s);
}

double cents(double v) { return std::round(v * 100.0) / 100.0; }

using V = FixtureValue;

// The lists below are indexed by a draw modulo their length, so adding or reordering entries
// changes which ones are picked but not how many draws are used. Their text may only hold
// characters that cp1251() accepts, or the program stops.
const std::vector<std::string> kSurnames = {
    "Иванов", "Петров", "Сидоров", "Смирнов", "Кузнецов", "Попов", "Васильев", "Соколов",
    "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев", "Лебедев", "Семёнов",
    "Егоров", "Павлов", "Козлов", "Степанов", "Николаев", "Орлов", "Андреев", "Макаров",
    "Захаров", "Зайцев", "Соловьёв", "Борисов", "Яковлев", "Григорьев"};
const std::vector<std::string> kFirstNames = {
    "Александр", "Дмитрий", "Максим", "Сергей", "Андрей", "Алексей", "Артём", "Илья",
    "Кирилл", "Михаил", "Никита", "Матвей", "Роман", "Егор", "Олег", "Пётр"};
const std::vector<std::string> kPatronymics = {
    "Иванович", "Петрович", "Сергеевич", "Андреевич", "Алексеевич", "Николаевич",
    "Владимирович", "Юрьевич", "Олегович", "Викторович"};
const std::vector<std::string> kCompanies = {
    "ООО Ромашка", "ЗАО Восход", "ООО Северный ветер", "АО Техснаб", "ООО Ёлочка",
    "ИП Белов", "ООО Альфа-Трейд", "ЗАО Уральские самоцветы", "ООО Стройкомплект", "АО Меридиан"};
const std::vector<std::string> kCities = {
    "Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань", "Нижний Новгород",
    "Челябинск", "Самара", "Омск", "Ростов-на-Дону", "Уфа", "Красноярск", "Пермь", "Воронеж",
    "Волгоград", "Орёл", "Тверь", "Ярославль"};
const std::vector<int> kAreaCodes = {495, 812, 383, 343, 843, 831, 351, 846, 3812, 863, 347, 391};
const std::vector<std::string> kNotes = {
    "Постоянный клиент", "Предпочитает доставку курьером", "Оплата по безналичному расчёту",
    "Просит звонить заранее", "Скидка по карте", "Договор до конца года",
    "Multi-line note:\r\nвторая строка"};
const std::vector<std::string> kComments = {
    "Звонить после 18:00", "Скидка 5%", "Ёлки к Новому году", "Только самовывоз",
    "Важный клиент", "Счёт на почту", "Новый адрес с января", "Не беспокоить по выходным"};

// The strings stay in UTF-8 here and are converted only when a record is written.
struct Good {
    std::string code, title;
    double weight, price;
};

std::vector<Good> makeGoods(Lcg& rnd) {
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"ЧАЙ", "Чай"}, {"КОФ", "Кофе"}, {"САХ", "Сахар"}, {"МУК", "Мука"}, {"КРП", "Крупа"}};
    const std::vector<std::string> sorts = {"высший сорт", "первый сорт", "эконом",
                                            "премиум", "в пакетиках", "весовой"};
    const std::vector<int> grams = {100, 250, 500, 1000, 2000, 5000, 25000};
    std::vector<Good> goods;
    for (int n = 1; n <= 50; ++n) {
        // The five kinds take turns, so 50 goods hold ten of each, and the number in the code
        // keeps the codes distinct.
        const auto& kind = kinds[(n - 1) % kinds.size()];
        const int g = rnd.pick(grams);
        Good good;
        char num[8];
        std::snprintf(num, sizeof num, "-%04d", n);
        good.code = kind.first + num;
        // Only one draw may stand in this expression, since the order of its operands is not
        // fixed.
        good.title = kind.second + ", " + rnd.pick(sorts) + ", " +
                     (g >= 1000 ? std::to_string(g / 1000) + " кг" : std::to_string(g) + " г");
        good.weight = g / 1000.0 + rnd.range(0, 50) / 1000.0;  // with the packing
        // The base is 1 per 10 grams, raised by 10 to 300 percent: 250 g costs between 27.50 and
        // 100.00.
        good.price = cents(g / 10.0 * (1 + rnd.range(10, 300) / 100.0));
        goods.push_back(good);
    }
    return goods;
}

void writeGoods(const std::vector<Good>& goods, Lcg& rnd, const std::string& path) {
    TDataFileFixtureWriter w({{"code", 1, 11}, {"title", 1, 61}, {"weight", 6, 8}, {"in_stock", 5, 2}});
    // Uses one draw per item from the shared generator, so the number of goods also affects the
    // clients and orders written later.
    for (const Good& g : goods)
        w.addRecord({V::text(cp1251(g.code)), V::text(cp1251(g.title)), V::real(g.weight),
                     V::integer(rnd.chance(80) ? 1 : 0)});
    w.saveToFile(path);
}

void writeClients(Lcg& rnd, const std::string& path) {
    // The values passed to addRecord below must follow this column order, because they are matched
    // by position. Each entry is name, type code and size.
    TDataFileFixtureWriter w({{"id", 3, 4},
                              {"name", 1, 51},
                              {"city", 1, 31},
                              {"phone", 1, 21},
                              {"balance", 7, 8},
                              {"credit", 6, 8},
                              {"registered", 9, 4},
                              {"last_visit", 11, 8},
                              {"active", 5, 2},
                              {"vip_level", 2, 2},
                              {"note", 14, 0},
                              {"comment", 1, 81}});
    const double firstDay = dateOf(2015, 1, 1), lastDay = dateOf(2024, 6, 30);
    for (int id = 1; id <= 300; ++id) {
        std::string name;
        // A company name takes one draw after this and a person's takes three, so the branch also
        // decides where the generator stands for the rest of the record.
        if (rnd.chance(15)) {
            name = rnd.pick(kCompanies);
        } else {
            name = rnd.pick(kSurnames);
            name += " " + rnd.pick(kFirstNames);
            name += " " + rnd.pick(kPatronymics);
        }
        const V city = rnd.chance(4) ? V::null() : V::text(cp1251(rnd.pick(kCities)));
        const int area = rnd.pick(kAreaCodes);
        const int p1 = rnd.range(100, 999), p2 = rnd.range(0, 99), p3 = rnd.range(0, 99);
        char phone[32];
        // The longest area code gives 19 characters, as in +7 (3812) 999-99-99, which with the
        // terminating zero fits the column's 21.
        std::snprintf(phone, sizeof phone, "+7 (%d) %03d-%02d-%02d", area, p1, p2, p3);
        const double balance = cents(rnd.range(-500000, 10000000) / 100.0);
        double credit = 0;
        if (!rnd.chance(30)) {
            // A multiple of 50 plus some quarters, so the amount is exact in binary. About 30
            // percent of the clients keep a credit of 0.
            credit = rnd.range(0, 1000) * 50.0;
            credit += rnd.range(0, 3) * 0.25;
        }
        // Stops 30 days before the last day, that is at 2024-05-31 at the latest, so the range for
        // the last visit below is never empty.
        const double registered = firstDay + rnd.range(0, static_cast<int>(lastDay - firstDay) - 30);
        // Stays null for about 5 percent of the clients; otherwise the visit falls between the
        // registration day and 2024-06-30, from 08:00 to 21:59:59.
        V lastVisit;
        if (!rnd.chance(5)) {
            const double day = registered + rnd.range(0, static_cast<int>(lastDay - registered));
            lastVisit = V::real(day + randomTime(rnd, 8, 21));
        }
        const V note = rnd.chance(40) ? V::text(cp1251(rnd.pick(kNotes))) : V::bytes("");
        const V comment = rnd.chance(30) ? V::null() : V::text(cp1251(rnd.pick(kComments)));
        // Two draws may stand here because the items of a braced list are evaluated from left to
        // right, unlike the operands of an ordinary expression.
        w.addRecord({V::integer(id), V::text(cp1251(name)), city, V::text(phone), V::real(balance),
                     V::real(credit), V::real(registered), lastVisit,
                     V::integer(rnd.chance(85) ? 1 : 0), V::integer(rnd.range(0, 5)), note, comment});
    }
    w.saveToFile(path);
}

void writeOrders(const std::vector<Good>& goods, Lcg& rnd, const std::string& path) {
    TDataFileFixtureWriter w({{"order_id", 12, 4},
                              {"client_id", 3, 4},
                              {"item", 1, 41},
                              {"qty", 4, 2},
                              {"price", 6, 8},
                              {"total", 7, 8},
                              {"amount_bcd", 8, 34},
                              {"ordered", 11, 8},
                              {"ship_time", 10, 4}});
    const double firstDay = dateOf(2023, 1, 1);
    for (int n = 1; n <= 500; ++n) {
        const Good& g = goods[rnd.next() % goods.size()];
        // The largest quantity, 1200, fits the 16-bit qty column.
        const int qty = rnd.chance(10) ? rnd.range(100, 1200) : rnd.range(1, 20);
        // Between 90 and 110 percent of the catalogue price: a price of 50.00 with a draw of 3
        // gives 46.50.
        const double price = cents(g.price * (90 + rnd.range(0, 20)) / 100.0);
        // Computed from the price already rounded, so the stored total agrees with the stored
        // price: 3 at 12.35 make 37.05.
        const double total = cents(qty * price);
        // Offset 545 is 2024-06-29, so the orders span about a year and a half.
        const double orderDay = firstDay + rnd.range(0, 545);
        const double ordered = orderDay + randomTime(rnd, 0, 23);
        V ship;
        if (!rnd.chance(8)) {
            const int h = rnd.range(8, 19);
            // Shipping times fall on quarter hours from 08:00 to 19:45; about 8 percent of the
            // orders have none and stay null.
            ship = V::real(timeOf(h, rnd.range(0, 3) * 15, 0));
        }
        // The client number is drawn from 1 to 300, the ids that writeClients gives out, so a
        // change to that count has to be made here too. The total is passed twice, once for the
        // currency column and once for the BCD one.
        w.addRecord({V::integer(n), V::integer(rnd.range(1, 300)), V::text(cp1251(g.title)),
                     V::integer(qty), V::real(price), V::real(total), V::real(total),
                     V::real(ordered), ship});
    }
    w.saveToFile(path);
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage returns 2, while a failure during writing returns 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER\n");
        return 2;
    }
    // The folder must already exist, as opening a file for writing does not create it.
    const std::string dir = std::string(argv[1]) + "/";
    try {
        // One generator with a fixed seed runs through all the steps below, so their order is part
        // of the output: swapping two calls would change the data in the files.
        Lcg rnd(20240611);
        const std::vector<Good> goods = makeGoods(rnd);
        writeGoods(goods, rnd, dir + "goods.bin");
        writeClients(rnd, dir + "clients.bin");
        // Takes the same goods that went into goods.bin, so the item titles in the orders match
        // the catalogue.
        writeOrders(goods, rnd, dir + "orders.bin");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
