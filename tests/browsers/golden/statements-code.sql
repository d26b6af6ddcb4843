select overload, position, argument_name, substr(rpad('  ', data_level)||argument_name, 1, 32) "Argument Name",|
       rpad(' ', data_level)||data_type|||
           decode(nvl(data_precision, data_length), null, null, '('||to_char(nvl(data_precision, data_length))||')') "Data Type",|
       in_out "In/Out",|
       '"'||type_owner||'"."'||type_name||'"'||decode(type_subname, null, null, '."'||type_subname||'"'),|
       data_level|
  from all_arguments|
  where owner = :obj_owner|
    and object_name = :obj_name|
    and package_name = :pack_name|
  order by overload, sequence, position, data_level|
/|
select overload, position, argument_name, substr(rpad('  ', data_level)||argument_name, 1, 32) "Argument Name",|
       rpad(' ', data_level)||data_type|||
           decode(nvl(data_precision, data_length), null, null, '('||to_char(nvl(data_precision, data_length))||')') "Data Type",|
       in_out "In/Out",|
       '"'||type_owner||'"."'||type_name||'"'||decode(type_subname, null, null, '."'||type_subname||'"'),|
       data_level|
  from all_arguments|
  where owner = :obj_owner|
    and object_name = :obj_name|
    and package_name is NULL|
  order by overload, sequence, position, data_level|
/|
select overload, position, argument_name, substr(rpad('  ', data_level)||argument_name, 1, 32) "Argument Name",|
       rpad(' ', data_level)||data_type|||
           decode(nvl(data_precision, data_length), null, null, '('||to_char(nvl(data_precision, data_length))||')') "Data Type",|
       in_out "In/Out",|
       '"'||type_owner||'"."'||type_name||'"'||decode(type_subname, null, null, '."'||type_subname||'"'),|
       object_name|
  from all_arguments|
  where owner = :obj_owner|
    and package_name = :pack_name|
  order by object_name, overload, sequence, position, data_level|
/|
select rtrim(text) as "Text"|
  from all_source s|
  where s.owner = :obj_owner|
    and s.name = :obj_name|
    and s.type = :source_type|
  order by line|
/|
select text as "Text"|
  from all_views v|
  where v.owner = :obj_owner|
    and v.view_name = :obj_name|
/|
select query as "Text"|
  from all_snapshots v|
  where v.owner = :obj_owner|
    and v.name = :obj_name|
/|
select description, when_clause, trigger_body|
  from all_triggers|
  where owner = :obj_owner|
    and trigger_name = :obj_name|
/|
select trigger_name, trigger_type, triggering_event,|
    '"'||table_owner||'"."'||table_name||'"' as base_table,|
    column_name, referencing_names, when_clause, status|
  from all_triggers|
  where owner = :obj_owner|
    and trigger_name = :obj_name|
/|
select attr_name as "Name",|
       substr(attr_type_name||' '|
          ||decode(attr_type_name,'DATE'    ,null|
                               ,'LONG'    ,null|
                               ,'LONG RAW',null|
                               ,'BLOB'    ,null|
                               ,'CLOB'    ,null|
                               ,'RAW'     ,decode(length,null,null,'('||length||')')|
                               ,'CHAR'    ,decode(length,null,null,'('||length||')')|
                               ,'VARCHAR' ,decode(length,null,null,'('||length||')')|
                               ,'VARCHAR2',decode(length,null,null,'('||length||')')|
                               ,'NUMBER'  ,decode(precision,null,'   '|
                                                ,'('||precision||decode(scale,null,null,','||scale)||')')|
                               ,'FLOAT'  ,decode(precision,null,'   '|
                                                ,'('||precision||decode(scale,null,null,','||scale)||')')|
                               ), 1, 30) as "Type"|
|
  from all_type_attrs|
  where owner = :type_owner|
    and type_name = :type_name|
  order by attr_no|
/|
select substr(attr_type_name||' '|
          ||decode(attr_type_name,'DATE'    ,null|
                               ,'LONG'    ,null|
                               ,'LONG RAW',null|
                               ,'BLOB'    ,null|
                               ,'CLOB'    ,null|
                               ,'RAW'     ,decode(length,null,null,'('||length||')')|
                               ,'CHAR'    ,decode(length,null,null,'('||length||')')|
                               ,'VARCHAR' ,decode(length,null,null,'('||length||')')|
                               ,'VARCHAR2',decode(length,null,null,'('||length||')')|
                               ,'NUMBER'  ,decode(precision,null,'   '|
                                                ,'('||precision||decode(scale,null,null,','||scale)||')')|
                               ,'FLOAT'  ,decode(precision,null,'   '|
                                                ,'('||precision||decode(scale,null,null,','||scale)||')')|
                               ), 1, 30) as "Type"|
|
  from all_type_attrs|
  where owner = :type_owner|
    and type_name = :type_name|
    and attr_name = :attr_name|
  order by attr_no|
/|
select sequence_name, last_number, min_value, max_value,|
    increment_by, cycle_flag, order_flag, cache_size|
  from all_sequences|
  where sequence_owner = :obj_owner|
    and sequence_name = :obj_name|
/|
