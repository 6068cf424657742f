/*
 * Turns a typed password into the text a template stores, and checks an answer against such text.
 * The hashing is built in layers: SHA-256 inside HMAC, HMAC inside PBKDF2, with the iteration
 * count, salt and hash written in hex behind kPasswordHashMark. Stored text is first passed
 * through frxReadStoredPassword, which undoes the scrambled form and leaves a hash alone.
 * frxPasswordMatches then either derives a hash again from the salt and count in the text or
 * compares plain text directly.
 */
#include "report/model/frx_password.h"

#include <array>
#include <cstring>
#include <random>

namespace {

// Kept for templates with the scrambled form; marks that form too.
constexpr unsigned char kScrambleShift = 7;
constexpr const char* kScrambleMark = "\x01";

constexpr std::array<uint32_t, 64> kK = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// Valid for n from 1 to 31, because a shift by 32 is undefined for a 32-bit value; the calls here
// use 2 to 25.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One object hashes one message: call Update as often as needed, then Final once, since the
// padding runs through the same state.
struct TSha256 {
    std::array<uint32_t, 8> H = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Only the first Fill bytes mean anything, and Fill stays between 0 and 63 once Update
    // returns.
    unsigned char Block[64];
    size_t Fill = 0;
    uint64_t Bits = 0;

    void Compress(const unsigned char* p) {
        uint32_t w[64];
        // Words are big-endian whatever the machine: the bytes 61 62 63 80 become 0x61626380.
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) | (uint32_t(p[4 * i + 2]) << 8) |
                   uint32_t(p[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
        for (int i = 0; i < 64; ++i) {
            // The sums rely on unsigned arithmetic wrapping modulo 2^32, which SHA-256 requires.
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[size_t(i)] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        H[0] += a; H[1] += b; H[2] += c; H[3] += d; H[4] += e; H[5] += f; H[6] += g; H[7] += h;
    }
    void Update(std::string_view d) {
        for (char ch : d) {
            Block[Fill++] = static_cast<unsigned char>(ch);
            if (Fill == 64) {
                Compress(Block);
                Fill = 0;
            }
        }
        Bits += uint64_t(d.size()) * 8;
    }
    std::string Final() {
        // Taken before padding, because the padding goes through Update and would be counted as
        // message length.
        const uint64_t bits = Bits;
        // Padding stops at byte 56 to leave eight bytes for the length: a 3-byte message gets 0x80
        // and 52 zeros. The explicit length 1 matters for the zero byte, as a view made from that
        // literal alone would be empty and Fill would never move.
        Update(std::string_view("\x80", 1));
        while (Fill != 56) Update(std::string_view("\0", 1));
        unsigned char len[8];
        for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        // These eight bytes fill the block to 64, so Update compresses it and H is final.
        Update(std::string_view(reinterpret_cast<const char*>(len), 8));
        std::string out(32, '\0');
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k) out[size_t(4 * i + k)] = static_cast<char>(H[size_t(i)] >> (24 - 8 * k));
        return out;
    }
};

std::string Hmac(std::string_view Key, std::string_view Message) {
    std::string key(Key);
    // A key above 64 bytes shrinks to its 32-byte hash; after the zero fill each pad is one whole
    // SHA-256 block.
    if (key.size() > 64) key = frxSha256(key);
    key.resize(64, '\0');
    std::string ipad(64, '\0'), opad(64, '\0');
    for (size_t i = 0; i < 64; ++i) {
        ipad[i] = static_cast<char>(key[i] ^ 0x36);
        opad[i] = static_cast<char>(key[i] ^ 0x5c);
    }
    TSha256 inner;
    inner.Update(ipad);
    inner.Update(Message);
    TSha256 outer;
    outer.Update(opad);
    outer.Update(inner.Final());
    return outer.Final();
}

std::string ToHex(std::string_view b) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    // Reading the bytes as unsigned keeps c >> 4 within 0 to 15: 0xAF gives "af".
    for (unsigned char c : b) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Takes both letter cases. Empty input succeeds with empty output, an odd length fails with out
// untouched, and a bad digit fails with the pairs decoded so far left in out.
bool FromHex(std::string_view h, std::string& out) {
    if (h.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < h.size(); i += 2) {
        auto v = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int a = v(h[i]), b = v(h[i + 1]);
        if (a < 0 || b < 0) return false;
        out += static_cast<char>(a * 16 + b);
    }
    return true;
}

}  // namespace

std::string frxSha256(std::string_view Data) {
    TSha256 s;
    s.Update(Data);
    return s.Final();
}

// Each round of the outer loop yields 32 bytes, so a Length of 40 takes two blocks and cuts the
// second to 8. The result is raw bytes, not hex.
std::string frxPbkdf2Sha256(std::string_view Password, std::string_view Salt, int Iterations, size_t Length) {
    std::string out;
    for (uint32_t block = 1; out.size() < Length; ++block) {
        std::string msg(Salt);
        // The block number follows the salt as four big-endian bytes and starts at 1, so the first
        // is 00 00 00 01.
        for (int k = 3; k >= 0; --k) msg += static_cast<char>(block >> (8 * k));
        std::string u = Hmac(Password, msg);
        std::string t = u;
        for (int i = 1; i < Iterations; ++i) {
            u = Hmac(Password, u);
            for (size_t k = 0; k < t.size(); ++k) t[k] = static_cast<char>(t[k] ^ u[k]);
        }
        out += t;
    }
    out.resize(Length);
    return out;
}

bool frxIsPasswordHash(std::string_view Stored) { return Stored.rfind(kPasswordHashMark, 0) == 0; }

AnsiString frxScramblePassword(std::string_view Password) {
    AnsiString out = kScrambleMark;
    // Codes wrap within a byte: 'A' (65) becomes 58, and 3 becomes 252.
    for (char c : Password) out += static_cast<char>(static_cast<unsigned char>(c) - kScrambleShift);
    return out;
}

AnsiString frxReadStoredPassword(std::string_view Stored) {
    // Text with neither mark is taken as a plain password and returned as it stands.
    if (frxIsPasswordHash(Stored) || Stored.rfind(kScrambleMark, 0) != 0) return AnsiString(Stored);
    AnsiString out;
    for (char c : Stored.substr(1)) out += static_cast<char>(static_cast<unsigned char>(c) + kScrambleShift);
    return out;
}

AnsiString frxStoredPasswordForm(std::string_view Password, int Iterations) {
    if (frxIsPasswordHash(Password)) return AnsiString(Password);
    std::random_device rd;
    std::string salt(16, '\0');
    // A new salt on each call means the same password gives different text each time.
    for (char& c : salt) c = static_cast<char>(rd() & 0xFF);
    const std::string hash = frxPbkdf2Sha256(Password, salt, Iterations, 32);
    return AnsiString(kPasswordHashMark) + std::to_string(Iterations) + "$" + ToHex(salt) + "$" + ToHex(hash);
}

bool frxPasswordMatches(std::string_view Stored, std::string_view Answer) {
    if (!frxIsPasswordHash(Stored)) return Stored == Answer;
    std::string_view rest = Stored.substr(std::strlen(kPasswordHashMark));
    const size_t a = rest.find('$');
    if (a == std::string_view::npos) return false;
    const size_t b = rest.find('$', a + 1);
    if (b == std::string_view::npos) return false;
    int iterations = 0;
    for (char c : rest.substr(0, a)) {
        // Testing before the multiplication bounds the count at 100000009, which fits an int.
        if (c < '0' || c > '9' || iterations > 10000000) return false;
        iterations = iterations * 10 + (c - '0');
    }
    std::string salt, hash;
    // An empty count is still 0 here and fails. The length of the stored hash decides how many
    // bytes are derived from the answer.
    if (iterations < 1 || !FromHex(rest.substr(a + 1, b - a - 1), salt) || !FromHex(rest.substr(b + 1), hash) ||
        hash.empty() || hash.size() > 64)
        return false;
    const std::string got = frxPbkdf2Sha256(Answer, salt, iterations, hash.size());
    unsigned char diff = 0;
    // The loop covers all bytes wherever the first difference is.
    for (size_t i = 0; i < hash.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ hash[i]);
    return diff == 0;
}
