Select 0 As id_plan_fakt, 'План' As plan_fakt
Union
Select 1 As id_plan_fakt, 'Факт' As plan_fakt