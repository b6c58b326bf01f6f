// The object store tests' s3rver: HTTPS on 127.0.0.1 with the tests'
// certificate, a port the system picks (printed as "ACCEPT host:port"), the
// tests' key pair as its only key (the built-in one revoked), signatures
// checked, one bucket "bucket" to start with.
//
// argv: certificate chain, key, key id, secret key, data folder.
'use strict';
const fs = require('fs');
const S3rver = require('s3rver');
const { DUMMY_ACCOUNT } = require('s3rver/lib/models/account');

const [chain, key, keyId, secret, directory] = process.argv.slice(2);
DUMMY_ACCOUNT.revokeAccessKey('S3RVER');
DUMMY_ACCOUNT.createKeyPair(keyId, secret);
const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  silent: true,
  directory,
  key: fs.readFileSync(key),
  cert: fs.readFileSync(chain),
  vhostBuckets: false,
  allowMismatchedSignatures: false,
  configureBuckets: [{ name: 'bucket' }],
});
server.run().then((address) => {
  process.stdout.write(`ACCEPT 127.0.0.1:${address.port}\n`);
});
