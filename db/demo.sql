-- Demo data for a local run: loaded once, into empty tables only.
-- @ADMIN_TOKEN@ and @OPERATOR_TOKEN@ are replaced by fresh random tokens.

INSERT INTO `@ADMIN@`.`gli_admin` (`username`, `password`, `group`, `platform_id`, `access_token`) VALUES
  ('admin',    'admin-demo',    'administrator', 1, '@ADMIN_TOKEN@'),
  ('operator', 'operator-demo', 'operator',      2, '@OPERATOR_TOKEN@');

INSERT INTO `@CATALOGUE@`.`coin_platform` (`id`, `name`, `download_url`, `introduce`) VALUES
  (1, 'Demo Wallet',   'https://wallet.example/download',   'The first demo wallet'),
  (2, 'Pocket Wallet', 'https://pocket.example/get',        'A wallet for one platform operator'),
  (3, 'Trail Wallet',  'https://trail.example/app#install', 'A third wallet');

INSERT INTO `@CATALOGUE@`.`wallet_coin`
  (`id`, `sid`, `name`, `nickname`, `icon`, `introduce`, `official`, `paper`, `platform`, `chain`, `release`,
   `area_search`, `publish_count`, `circulate_count`, `decimals`, `address`, `treaty`, `platform_id`) VALUES
  (1, 'btc', 'BTC', '{"en":"Bitcoin"}', '/upload/images/btc.png', '{"en":"The first coin"}', 'https://bitcoin.example', '', 'btc', 'BTC', '2009-01-03', 'global', 21000000, 19500000.5, 8, '', 1, 1),
  (2, 'eth', 'ETH', '{"en":"Ether"}', '/upload/images/eth.png', '{"en":"Smart contracts"}', 'https://ethereum.example', '', 'ethereum', 'ETH', '2015-07-30', 'global', 120000000, 120000000, 18, '', 1, 1),
  (3, 'qzv', 'QZV', '{"en":"Qz"}', '', '{"en":"Parallel chain coin"}', '', '', 'qzv', 'QZV', '', '', 1000000, 500000, 4, '', 1, 2),
  (4, 'usdt', 'USDT', '{"en":"Tether"}', '', '{"en":"A token"}', '', '', 'ethereum', 'ETH', '', '', 1e10, 9.5e9, 6, '0xdac17f958d2ee523a2206206994597c13d831ec7', 2, 2);

INSERT INTO `@CATALOGUE@`.`wallet_coin_relation` (`platform_id`, `coin_id`) VALUES (1, 1), (1, 2), (2, 3), (2, 4);

INSERT INTO `@CATALOGUE@`.`wallet_chain` (`platform`, `address`, `private_key`, `execer`, `token`, `fee`, `brower_url`) VALUES
  ('user.p.demo.', '1DemoAddress', 'demo-private-key-1', 'user.p.demo.token', 'DEMO', 0.01, 'https://browser.example/demo'),
  ('user.p.trail.', '1TrailAddress', 'demo-private-key-2', 'user.p.trail.token', 'TRL', 0.001, 'https://browser.example/trail');

INSERT INTO `@CATALOGUE@`.`coin_supported_chain` (`platform_id`, `coin_id`) VALUES (1, 1), (1, 2), (2, 3);
INSERT INTO `@CATALOGUE@`.`wallet_recommend_coin` (`cid`, `recommend`, `platform_id`, `sort`, `type`) VALUES (1, 1, 1, 1, 1), (2, 1, 1, 2, 1);
INSERT INTO `@CATALOGUE@`.`coin_currency` (`pj_id`, `pj_name`, `pj_symbol`, `lang`) VALUES (1, 'USD', '$', 'en'), (2, 'CNY', '¥', 'zh'), (3, 'EUR', '€', 'en');
INSERT INTO `@CATALOGUE@`.`coin_supported_currency` (`platform_id`, `currency_id`, `sort`) VALUES (1, 1, 1), (1, 2, 2), (2, 1, 1);
