#pragma once
// Key pairs and certificates made in memory for the loopback servers (TLS stand-ins).

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

namespace vorla::localservices {

// A key pair with a certificate, made in memory for loopback servers.
struct KeyCert {
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> cert;

  std::string certPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert.get());
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
  }

  // The private key in PKCS#8 PEM, for a file only its owner reads.
  std::string keyPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    OPENSSL_cleanse(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
  }

  // A pair read back from keyPem() and certPem(); throws when either does not parse.
  static KeyCert fromPem(const std::string& keyText, const std::string& certText) {
    KeyCert made;
    BIO* keyBio = BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    BIO* certBio = BIO_new_mem_buf(certText.data(), static_cast<int>(certText.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    if (key == nullptr || cert == nullptr) {
      EVP_PKEY_free(key);
      X509_free(cert);
      throw std::runtime_error("a key or certificate does not parse");
    }
    made.key = {key, EVP_PKEY_free};
    made.cert = {cert, X509_free};
    return made;
  }

  // Seconds until the certificate lapses (negative once it has).
  long secondsLeft() const {
    int days = 0;
    int seconds = 0;
    ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert.get()));
    return static_cast<long>(days) * 86400 + seconds;
  }

  // SHA-256 of the DER SubjectPublicKeyInfo, in lower-case hex.
  std::string spkiSha256Hex() const {
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key.get(), &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<std::size_t>(length), digest);
    OPENSSL_free(der);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
    return out;
  }
};

inline std::shared_ptr<EVP_PKEY> newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("key generation failed");
  return {key, EVP_PKEY_free};
}

// A certificate for 127.0.0.1, self-signed or issued by `issuer`; `moreNames` adds names to a
// leaf's subject alternative names ("DNS:logos.test,DNS:assets.test"). Valid from an hour ago
// for `validSeconds`.
inline KeyCert makeCertificate(const KeyCert* issuer = nullptr, bool isCa = false, const char* name = "127.0.0.1",
                               const char* moreNames = nullptr, long validSeconds = 86400) {
  KeyCert made;
  made.key = newKey();
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  // Random serials: certificates of one authority made in different runs never share one.
  BIGNUM* serial = BN_new();
  BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
  BN_free(serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), validSeconds);
  X509_set_pubkey(cert, made.key.get());
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->cert.get()) : subject);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer->cert.get() : cert, cert, nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  };
  if (isCa) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_basic_constraints, "CA:FALSE");
    std::string names = "IP:127.0.0.1";
    if (moreNames) names += std::string(",") + moreNames;
    add(NID_subject_alt_name, names.c_str());
  }
  X509_sign(cert, issuer ? issuer->key.get() : made.key.get(), EVP_sha256());
  made.cert = {cert, X509_free};
  return made;
}

}  // namespace vorla::localservices
