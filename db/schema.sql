-- Tables korrin reads and writes. They are shared with other systems; korrin
-- itself never creates or alters them: the run and test scripts load this file
-- into a private server. @CATALOGUE@ and @ADMIN@ are replaced by the database
-- names of the configuration (Name_Sources and Name_Manage).

CREATE DATABASE IF NOT EXISTS `@CATALOGUE@` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE DATABASE IF NOT EXISTS `@ADMIN@` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;

-- Administrator accounts. Another system creates the accounts and writes the
-- tokens that the access check accepts into access_token.
CREATE TABLE IF NOT EXISTS `@ADMIN@`.`gli_admin` (
  `uid`          BIGINT       NOT NULL AUTO_INCREMENT,
  `username`     VARCHAR(50)  NOT NULL DEFAULT '',
  -- Passwords and tokens compare case-sensitively: a general (case-folding)
  -- collation would let "ADMIN-DEMO" log in as "admin-demo".
  `password`     VARCHAR(255) COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  `group`        VARCHAR(64)  NOT NULL DEFAULT '',
  `platform_id`  BIGINT       NOT NULL DEFAULT 0,
  `access_token` VARCHAR(512) COLLATE utf8mb4_bin NULL,
  PRIMARY KEY (`uid`),
  KEY `idx_access_token` (`access_token`),
  KEY `idx_username` (`username`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The coin catalogue.
CREATE TABLE IF NOT EXISTS `@CATALOGUE@`.`wallet_coin` (
  `id`              BIGINT        NOT NULL AUTO_INCREMENT,
  `sid`             VARCHAR(64)   NULL,
  `name`            VARCHAR(255)  NULL,
  `nickname`        TEXT          NULL,
  `icon`            VARCHAR(1024) NULL,
  `introduce`       TEXT          NULL,
  `official`        VARCHAR(1024) NULL,
  `paper`           VARCHAR(1024) NULL,
  `platform`        VARCHAR(255)  NULL,
  `chain`           VARCHAR(255)  NULL,
  `release`         VARCHAR(255)  NULL,
  `area_search`     VARCHAR(255)  NULL,
  `publish_count`   DOUBLE        NULL,
  `circulate_count` DOUBLE        NULL,
  `decimals`        BIGINT        NULL,
  `address`         VARCHAR(255)  NULL,
  `treaty`          BIGINT        NULL,
  `platform_id`     BIGINT        NULL,
  PRIMARY KEY (`id`),
  KEY `idx_name_chain` (`name`, `chain`),
  KEY `idx_platform_id` (`platform_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Each platform's coin list.
CREATE TABLE IF NOT EXISTS `@CATALOGUE@`.`wallet_coin_relation` (
  `id`          BIGINT NOT NULL AUTO_INCREMENT,
  `platform_id` BIGINT NULL,
  `coin_id`     BIGINT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_platform_coin` (`platform_id`, `coin_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Wallets (platforms): the row id is the platform id.
CREATE TABLE IF NOT EXISTS `@CATALOGUE@`.`coin_platform` (
  `id`           BIGINT        NOT NULL AUTO_INCREMENT,
  `name`         VARCHAR(255)  NOT NULL,
  `download_url` VARCHAR(2048) NOT NULL,
  `introduce`    TEXT          NOT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Parallel chains. private_key is read by other systems that sign with it.
CREATE TABLE IF NOT EXISTS `@CATALOGUE@`.`wallet_chain` (
  `id`          BIGINT        NOT NULL AUTO_INCREMENT,
  `platform`    VARCHAR(255)  NULL,
  `address`     VARCHAR(255)  NULL,
  `private_key` VARCHAR(1024) NULL,
  `execer`      VARCHAR(255)  NULL,
  `token`       VARCHAR(255)  NULL,
  `fee`         FLOAT         NULL,
  `brower_url`  VARCHAR(2048) NULL,
  PRIMARY KEY (`id`),
  KEY `idx_platform` (`platform`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Each platform's supported chains, each standing as a catalogue coin.
CREATE TABLE IF NOT EXISTS `@CATALOGUE@`.`coin_supported_chain` (
  `id`          BIGINT NOT NULL AUTO_INCREMENT,
  `platform_id` BIGINT NULL,
  `coin_id`     BIGINT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_platform_coin` (`platform_id`, `coin_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Each platform's recommended coins.
CREATE TABLE IF NOT EXISTS `@CATALOGUE@`.`wallet_recommend_coin` (
  `id`          BIGINT NOT NULL AUTO_INCREMENT,
  `cid`         BIGINT NULL,
  `recommend`   BIGINT NULL,
  `platform_id` BIGINT NULL,
  `sort`        BIGINT NULL,
  `type`        BIGINT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_platform_cid` (`platform_id`, `cid`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Each platform's supported currencies.
CREATE TABLE IF NOT EXISTS `@CATALOGUE@`.`coin_supported_currency` (
  `id`          BIGINT NOT NULL AUTO_INCREMENT,
  `platform_id` BIGINT NULL,
  `currency_id` BIGINT NULL,
  `sort`        BIGINT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_platform_currency` (`platform_id`, `currency_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The read-only currency list.
CREATE TABLE IF NOT EXISTS `@CATALOGUE@`.`coin_currency` (
  `id`        BIGINT       NOT NULL AUTO_INCREMENT,
  `pj_id`     BIGINT       NULL,
  `pj_name`   VARCHAR(255) NULL,
  `pj_symbol` VARCHAR(64)  NULL,
  `lang`      VARCHAR(32)  NULL,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
