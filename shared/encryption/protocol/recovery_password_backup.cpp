/*
 * Seals a 32-byte seed under a password and opens it again. Sealing writes a 45-byte header with a
 * fresh salt and nonce, derives the key from password and salt, and encrypts the seed with that
 * header and two ids as associated data. Opening takes salt and nonce back out of the header and
 * rebuilds the same associated data, so the two must agree on every byte. The derived key lives
 * just inside the pool task that uses it.
 */
#include "shared/encryption/protocol/recovery_password_backup.hpp"

#include <algorithm>
#include <set>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/wipe_guard.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::encryption {

namespace {

using codec_common::kNonceBytes;

constexpr std::uint8_t kBackupMagic[] = {'Q', 'R', 'P', 0x02};
constexpr std::uint8_t kFormat = 0x01;
constexpr std::size_t kPrefixBytes = sizeof(kBackupMagic) + 1;  // magic and format byte
constexpr std::size_t kSaltBytes = 16;
// 5 + 16 + 24. With the 32-byte seed and its 16-byte tag this gives the 93 bytes that open()
// demands, so a change of one size also changes BACKUP_BYTES.
constexpr std::size_t kHeaderBytes = kPrefixBytes + kSaltBytes + kNonceBytes;  // 45
constexpr std::size_t kSeedBytes = 32;

Bytes associatedData(platform::ByteView header, const RecoveryIdentityContext& context) {
  platform::ByteWriter writer(kHeaderBytes + 32);
  writer.writeBytes(header);
  // Both ids are 16 bytes wide, so swapping these two writes would still give 77 bytes, yet
  // existing backups would stop opening.
  writer.writeBytes(model::uuidToBytes(context.accountId()));
  writer.writeBytes(model::uuidToBytes(context.recoveryKeyId()));
  return writer.take();
}

}  // namespace

bool RecoveryPasswordBackupCodec::validNewPassword(std::string_view password) {
  const std::u16string units = platform::toUtf16(password);
  if (units.size() < MIN_CHARACTERS || units.size() > MAX_CHARACTERS) return false;
  if (platform::isBlank(password)) return false;
  // "abababababababab" has the required 16 units but just 2 distinct ones, so it is refused here.
  const std::set<char16_t> distinct(units.begin(), units.end());
  return distinct.size() >= MIN_DISTINCT_CHARACTERS;
}

Bytes RecoveryPasswordBackupCodec::seal(const RecoveryIdentityContext& context, const Bytes& seed,
                                        const std::string& password) {
  if (seed.size() != kSeedBytes) throw platform::IllegalArgumentError();
  if (!validNewPassword(password)) {
    throw platform::IllegalArgumentError("Recovery password does not meet the length requirements");
  }
  crypto_->initialize();
  const Bytes salt = crypto_->randomBytes(static_cast<std::int32_t>(kSaltBytes));
  const Bytes nonce = crypto_->randomBytes(static_cast<std::int32_t>(kNonceBytes));
  platform::ByteWriter header(BACKUP_BYTES);
  header.writeBytes(kBackupMagic);
  header.writeU8(kFormat);
  header.writeBytes(salt);
  header.writeBytes(nonce);
  // Argon2id takes 64 MiB and noticeable time: it runs on the computation pool.
  const Bytes sealed = platform::withDispatcher(platform::Dispatchers::defaultDispatcher(), [&] {
    Bytes key = crypto_->recoveryPasswordKey(password, salt);
    WipeGuard wipeKey(*crypto_, key);
    return crypto_->aeadSeal(key, nonce, seed, associatedData(header.view(), context));
  });
  // Appended after the task has finished: while sealing, header.view() must hold the 45 header
  // bytes and nothing more, or open() would compute different associated data.
  header.writeBytes(sealed);
  return header.take();
}

Bytes RecoveryPasswordBackupCodec::open(const RecoveryIdentityContext& context, const Bytes& backup,
                                        const std::string& password) {
  // The rules for new passwords are not applied here: from one unit up to the maximum, the AEAD
  // decides whether the password fits.
  const std::size_t passwordUnits = platform::utf16Length(password);
  // The size test stands first because the comparison and the format index after it read backup
  // unchecked.
  if (backup.size() != BACKUP_BYTES || !std::equal(std::begin(kBackupMagic), std::end(kBackupMagic), backup.begin()) ||
      backup[sizeof(kBackupMagic)] != kFormat || passwordUnits < 1 || passwordUnits > MAX_CHARACTERS) {
    throw ProtocolValidationException("Invalid recovery backup");
  }
  crypto_->initialize();
  platform::ByteReader reader(backup);
  // A view into backup, not a copy. The task below uses it by reference and finishes before open()
  // returns, while backup is still alive.
  const platform::ByteView header = reader.readBytes(kHeaderBytes);
  platform::ByteReader headerReader(header);
  headerReader.skip(kPrefixBytes);
  const Bytes salt = headerReader.readBytesCopy(kSaltBytes);
  const Bytes nonce = headerReader.readBytesCopy(kNonceBytes);
  const Bytes ciphertext = reader.readBytesCopy(reader.remaining());
  return platform::withDispatcher(platform::Dispatchers::defaultDispatcher(), [&] {
    Bytes key = crypto_->recoveryPasswordKey(password, salt);
    WipeGuard wipeKey(*crypto_, key);
    return crypto_->aeadOpen(key, nonce, ciphertext, associatedData(header, context));
  });
}

}  // namespace vorla::encryption
