/*
 * Implements the Blowfish block cipher and 8-bit cipher feedback (CFB-8) over it, working on a
 * caller-owned TBlowfishContext. BlowfishInit copies the initial tables and XORs the key into the
 * P-array. It then encrypts a zero block again and again, and each output replaces the next P or S
 * entries, so every later entry depends on the ones replaced before it. Block encryption and both
 * CFB-8 directions then use that schedule, and each byte processed moves the context's feedback
 * register forward by one. BlowfishBurn zeroes the context, and a process-wide counter records how
 * many schedules were run.
 */
#include "shell/Blowfish.h"

#include "classlib/Exception.h"
#include "shell/BlowfishTables.h"

#include <atomic>
#include <cstring>
#include <string.h>

namespace qd {

namespace {

quint32 readBigEndian(const quint8 *bytes)
{
    // Byte 0 is the most significant, so the bytes 01 02 03 04 read as 0x01020304.
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8
        | quint32(bytes[3]);
}

void writeBigEndian(quint32 word, quint8 *bytes)
{
    bytes[0] = quint8(word >> 24);
    bytes[1] = quint8(word >> 16);
    bytes[2] = quint8(word >> 8);
    bytes[3] = quint8(word);
}

quint32 roundFunction(const TBlowfishContext &c, quint32 x)
{
    // Indexes the four S-boxes with the bytes of x, high byte first, and combines the results by
    // addition, XOR and addition, all modulo 2^32.
    return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 0xFF]) ^ c.S[2][(x >> 8) & 0xFF])
        + c.S[3][x & 0xFF];
}

void encryptWords(const TBlowfishContext &c, quint32 &left, quint32 &right)
{
    quint32 l = left ^ c.P[0];
    quint32 r = right;
    // Eight passes of two rounds each make the 16 rounds: P[1]..P[16] are the round keys, and P[0]
    // and P[17] are XORed in before and after them.
    for (int i = 0; i < 16; i += 2) {
        r ^= roundFunction(c, l) ^ c.P[i + 1];
        l ^= roundFunction(c, r) ^ c.P[i + 2];
    }
    r ^= c.P[17];
    // The halves swap on the way out.
    left = r;
    right = l;
}

// Shared by both directions: only which byte is fed back differs.
void runCFB8(
    TBlowfishContext &c, const quint8 *input, quint8 *output, qsizetype length, bool encrypting)
{
    quint8 keystream[8];
    for (qsizetype i = 0; i < length; ++i) {
        // Encrypts the whole 8-byte register but uses only its first byte as keystream, so there
        // is one block encryption per byte of data.
        BlowfishEncryptBlock(c, c.Feedback, keystream);
        const quint8 in = input[i];
        const quint8 out = in ^ keystream[0];
        output[i] = out;
        // The register shifts left by one byte and takes in the cipher-text byte, which is the
        // output when encrypting and the input when decrypting, so both sides feed back the same
        // byte and stay in step.
        std::memmove(c.Feedback, c.Feedback + 1, 7);
        c.Feedback[7] = encrypting ? out : in;
    }
    explicit_bzero(keystream, sizeof keystream);
}

} // namespace

namespace {

// Relaxed ordering is enough because the value is only a count and orders no other data.
std::atomic<quint64> keySchedules { 0 };

} // namespace

quint64 BlowfishKeySchedules()
{
    return keySchedules.load(std::memory_order_relaxed);
}

void BlowfishInit(TBlowfishContext &context, const quint8 *key, int keyLength, const quint8 *iv)
{
    // Checked before anything is counted or written, so a rejected key leaves the context
    // untouched.
    if (keyLength < 1 || keyLength > 56)
        throw Exception(QStringLiteral("Blowfish: Key must be between 1 and 56 bytes long"));
    keySchedules.fetch_add(1, std::memory_order_relaxed);

    std::memcpy(context.S, blowfish::InitialS, sizeof context.S);
    std::memcpy(context.P, blowfish::InitialP, sizeof context.P);
    if (iv)
        std::memcpy(context.IV, iv, 8);
    else
        std::memset(context.IV, 0, 8);
    // The feedback register starts equal to the IV, so two contexts with the same key and IV
    // produce the same keystream.
    std::memcpy(context.Feedback, context.IV, 8);

    int j = 0;
    for (quint32 &p : context.P) {
        // Key bytes wrap around: a 3-byte key k0 k1 k2 gives the words k0k1k2k0, then k1k2k0k1,
        // and so on.
        const quint8 word[4] = { key[j], key[(j + 1) % keyLength], key[(j + 2) % keyLength],
            key[(j + 3) % keyLength] };
        p ^= readBigEndian(word);
        j = (j + 4) % keyLength;
    }

    quint32 left = 0, right = 0;
    // left and right carry over from each encryption to the next, through the P loop and into the
    // S loop: 9 encryptions for P and 4 × 128 for S, 521 in all.
    for (int i = 0; i < 18; i += 2) {
        encryptWords(context, left, right);
        context.P[i] = left;
        context.P[i + 1] = right;
    }
    for (auto &box : context.S) {
        for (int i = 0; i < 256; i += 2) {
            encryptWords(context, left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

void BlowfishEncryptBlock(const TBlowfishContext &context, const quint8 *input, quint8 *output)
{
    quint32 left = readBigEndian(input);
    quint32 right = readBigEndian(input + 4);
    encryptWords(context, left, right);
    writeBigEndian(left, output);
    writeBigEndian(right, output + 4);
}

void BlowfishEncryptCFB8(
    TBlowfishContext &context, const quint8 *input, quint8 *output, qsizetype length)
{
    runCFB8(context, input, output, length, true);
}

void BlowfishDecryptCFB8(
    TBlowfishContext &context, const quint8 *input, quint8 *output, qsizetype length)
{
    runCFB8(context, input, output, length, false);
}

void BlowfishBurn(TBlowfishContext &context)
{
    explicit_bzero(&context, sizeof context);
}

} // namespace qd
