-- Bench data set, loaded by scripts/bench into freshly created tables (from
-- db/schema.sql). @CATALOGUE@ and @ADMIN@ are the database names,
-- @ADMIN_TOKEN@ the access token of the one administrator the load runs as.
-- Rows come from the Sequence engine's virtual tables (seq_1_to_N), so a few
-- thousand varied rows load in well under a second.
USE `@CATALOGUE@`;

-- 5,000 wallets: names from a few word lists (some with CJK text), download
-- addresses and introductions of varied length.
INSERT INTO `@CATALOGUE@`.`coin_platform` (`name`, `download_url`, `introduce`)
SELECT
  CONCAT(ELT(1 + seq % 10, 'Aurora', 'Basalt', 'Cinder', 'Drift', 'Ember', 'Fjord',
                           'Glacier', 'Harbor', 'Iris', 'Juniper'), ' ',
         ELT(1 + (seq DIV 10) % 6, 'Wallet', 'Vault', 'Pay', '钱包', 'Keeper', 'Pocket'), ' ', seq),
  CONCAT('https://', LOWER(ELT(1 + seq % 10, 'Aurora', 'Basalt', 'Cinder', 'Drift', 'Ember',
                                  'Fjord', 'Glacier', 'Harbor', 'Iris', 'Juniper')),
         '.example.com/download/', seq, '/app-', 1 + seq % 9, '.', seq % 20,
         '.apk?channel=', LEFT(MD5(seq), 8)),
  LEFT(REPEAT(CONCAT('Wallet ', seq, ' keeps its keys on the device and signs offline; build ',
                     MD5(seq), '. 支持多链资产管理与离线签名。 '), 12),
       40 + (seq * 37) % 760)
FROM seq_1_to_5000;

-- 5,000 parallel chains.
INSERT INTO `@CATALOGUE@`.`wallet_chain`
  (`platform`, `address`, `private_key`, `execer`, `token`, `fee`, `brower_url`)
SELECT
  CONCAT('user.p.', ELT(1 + seq % 8, 'guodun', 'jinbi', 'tschain', 'orbit', 'lottery', 'game',
                        'mall', 'bank'), seq, '.'),
  CONCAT('1', LEFT(SHA2(CONCAT('address-', seq), 256), 33)),
  CONCAT('0x', SHA2(CONCAT('key-', seq), 256)),
  CONCAT('user.p.', ELT(1 + seq % 8, 'guodun', 'jinbi', 'tschain', 'orbit', 'lottery', 'game',
                        'mall', 'bank'), seq, '.', ELT(1 + seq % 3, 'token', 'coins', 'paracross')),
  ELT(1 + seq % 6, 'BTY', 'CCNY', 'YCC', 'USDT', 'GD', 'JB'),
  (1 + seq % 50) / 1000,
  CONCAT('https://browser.example.net/', ELT(1 + seq % 4, 'chain', 'para', 'explorer', 'scan'),
         '/', seq, '/tx')
FROM seq_1_to_5000;

-- 5,000 other accounts around the administrator, so the token lookups search
-- a realistic index: ordinary groups (and near misses of "administrator"),
-- spread over the platforms, a tenth of them without a token.
INSERT INTO `@ADMIN@`.`gli_admin` (`username`, `password`, `group`, `platform_id`, `access_token`)
SELECT
  CONCAT('operator', seq),
  MD5(CONCAT('password-', seq)),
  ELT(1 + seq % 4, 'operator', 'viewer', 'Administrator', 'administrator '),
  1 + seq % 5000,
  IF(seq % 10 = 0, NULL, SHA2(CONCAT('token-', seq, '-', RAND()), 256))
FROM seq_1_to_2500;

INSERT INTO `@ADMIN@`.`gli_admin` (`username`, `password`, `group`, `platform_id`, `access_token`)
VALUES ('bench-admin', MD5('bench-admin'), 'administrator', 1, '@ADMIN_TOKEN@');

INSERT INTO `@ADMIN@`.`gli_admin` (`username`, `password`, `group`, `platform_id`, `access_token`)
SELECT
  CONCAT('operator', 2500 + seq),
  MD5(CONCAT('password-', 2500 + seq)),
  ELT(1 + seq % 4, 'operator', 'viewer', 'Administrator', 'administrator '),
  1 + (2500 + seq) % 5000,
  IF(seq % 10 = 0, NULL, SHA2(CONCAT('token-', 2500 + seq, '-', RAND()), 256))
FROM seq_1_to_2500;

ANALYZE TABLE `@CATALOGUE@`.`coin_platform`, `@CATALOGUE@`.`wallet_chain`, `@ADMIN@`.`gli_admin`;
